// What the modes read as input: the record's text or JSON from any
// readable file, fed to the reader as it arrives, and --set's fields.
#ifndef BRACKWEN_MODES_RECORD_INPUT_H_
#define BRACKWEN_MODES_RECORD_INPUT_H_

#include <optional>
#include <string>

#include "forms/text_reader.h"
#include "modes/modes.h"
#include "record/config_record.h"

namespace brackwen {

// How a file is named in messages: "standard input" for "-".
std::string InputName(const std::string& file);

// The two forms a record is given in.
enum class InputForm { kText, kJson };

// The record that the text in `file` gives (a regular file, a FIFO, a pipe,
// a terminal; "-" is standard input). Nothing and the message when it is
// not one, or cannot be read.
std::optional<ConfigRecord> ReadRecordInput(const std::string& file, std::string* error,
                                            InputForm form = InputForm::kText);
// The same from an open file, named `name` in the messages.
std::optional<ConfigRecord> ReadRecordInput(int fd, const std::string& name, std::string* error,
                                            InputForm form = InputForm::kText);

// Some fields as one JSON object, for --set --json: read whole before the
// record is locked. Nothing, and the reader's fault or a read's error.
std::optional<FieldChanges> ReadFieldChanges(const std::string& file, TextFault* fault, std::string* error);

}  // namespace brackwen

#endif  // BRACKWEN_MODES_RECORD_INPUT_H_
