// The stored record as the modes read it: a whole record, or the message
// that says what the file is instead (missing, unreadable, short, or a
// record's text where the bytes were meant).
#ifndef BRACKWEN_MODES_STORED_RECORD_H_
#define BRACKWEN_MODES_STORED_RECORD_H_

#include <optional>
#include <string>

#include "record/config_record.h"

namespace brackwen {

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

// "NAME holds a record's text, not a record; --load writes a record from it"
std::string TextInsteadOfRecord(const std::string& name);

}  // namespace brackwen

#endif  // BRACKWEN_MODES_STORED_RECORD_H_
