// The stored record as the modes read it: a whole record, or the message
// that says what the file is instead (missing, unreadable, short, or a
// record's text where the bytes were meant).
#ifndef BRACKWEN_MODES_STORED_RECORD_H_
#define BRACKWEN_MODES_STORED_RECORD_H_

#include <string>

#include "record/config_record.h"
#include "text/status.h"

namespace brackwen {

// A whole record as stored, and the size of its file.
struct WholeRecord {
  ConfigRecord record;
  size_t size = 0;
};
// Why there is none, and the message that says it.
struct NoRecord {
  enum class Why {
    kMissing,     // no such file
    kUnreadable,  // not a regular file, or a read failed
    kNotARecord,  // shorter than a record, or a record's text instead
  } why;
  std::string error;
};
Result<WholeRecord, NoRecord> ReadWholeRecord(const std::string& path);

// A record where a missing one is no failure: found, or missing.
struct RecordIfAny {
  bool found = false;
  ConfigRecord record;  // when found
};
// The same as ReadWholeRecord, where a missing record is no failure; why
// not, when it cannot be read.
Result<RecordIfAny> ReadWholeRecordIfAny(const std::string& path);

// "NAME holds a record's text, not a record; --load writes a record from it"
std::string TextInsteadOfRecord(const std::string& name);

}  // namespace brackwen

#endif  // BRACKWEN_MODES_STORED_RECORD_H_
