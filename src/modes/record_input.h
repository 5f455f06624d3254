// What the modes read as input: the record's text or JSON from any
// readable file, fed to the reader as it arrives, and --set's fields.
#ifndef BRACKWEN_MODES_RECORD_INPUT_H_
#define BRACKWEN_MODES_RECORD_INPUT_H_

#include <optional>
#include <string>

#include "forms/text_reader.h"
#include "modes/modes.h"
#include "record/config_record.h"
#include "text/status.h"

namespace brackwen {

// How a file is named in messages: "standard input" for "-".
std::string InputName(const std::string& file);

// The two forms a record is given in.
enum class InputForm { kText, kJson };

// The record that the text in `file` gives (a regular file, a FIFO, a pipe,
// a terminal; "-" is standard input); why not, when it is not one, or
// cannot be read.
Result<ConfigRecord> ReadRecordInput(const std::string& file, InputForm form = InputForm::kText);
// The same from an open file, named `name` in the messages.
Result<ConfigRecord> ReadRecordInput(int fd, const std::string& name, InputForm form = InputForm::kText);

// Some fields as one JSON object, for --set --json: read whole before the
// record is locked. Why not: the read's error, or the reader's fault, a
// key's said as --set says a pair's (`BoxFore: 16 is not 0 to 15`).
Result<FieldChanges> ReadFieldChanges(const std::string& file);

}  // namespace brackwen

#endif  // BRACKWEN_MODES_RECORD_INPUT_H_
