// What the modes read: the record's text from any readable file, line by
// line, and the stored record with the checks that it is one.
#ifndef BRACKWEN_MODES_RECORD_INPUT_H_
#define BRACKWEN_MODES_RECORD_INPUT_H_

#include <optional>
#include <string>

#include "forms/text_reader.h"
#include "modes/modes.h"
#include "record/config_record.h"
#include "record/record_file.h"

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

// A record's text starts like this; a record's bytes never do.
bool LooksLikeText(std::string_view head);

enum class RecordRead {
  kRead,
  kMissing,     // no such file
  kUnreadable,  // not a regular file, or a read failed
  kNotARecord,  // shorter than a record, or a record's text instead
};
// The stored record in `path`, its whole size in *size; the message when it
// is not kRead.
RecordRead ReadWholeRecord(const std::string& path, ConfigRecord* record, std::string* error, size_t* size = nullptr);

// The same, where a missing record is no failure: *record is empty then.
// False after saying why it cannot be read.
bool ReadWholeRecordIfAny(const std::string& path, std::optional<ConfigRecord>* record);

}  // namespace brackwen

#endif  // BRACKWEN_MODES_RECORD_INPUT_H_
