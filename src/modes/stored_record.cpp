// The stored record read through record_file, with the mix-ups named.
#include "modes/stored_record.h"

#include <unistd.h>

#include "forms/text_reader.h"
#include "modes/modes.h"
#include "modes/record_input.h"
#include "record/record_file.h"

namespace brackwen {

std::string TextInsteadOfRecord(const std::string& name) {
  return name + " holds a record's text, not a record; --load writes a record from it";
}

RecordRead ReadWholeRecord(const std::string& path, ConfigRecord* record, std::string* error, size_t* size) {
  const StoredRecord stored = path == "-" ? ReadRecordFile(STDIN_FILENO, InputName(path), false) : ReadRecordFile(path);
  if (size) *size = stored.size;
  switch (stored.state) {
    case StoredRecord::State::kMissing:
      *error = stored.error;
      return RecordRead::kMissing;
    case StoredRecord::State::kFailed:
      *error = stored.error;
      return RecordRead::kUnreadable;
    case StoredRecord::State::kRead:
      break;
  }
  if (LooksLikeText(stored.head)) {
    *error = TextInsteadOfRecord(InputName(path));
    return RecordRead::kNotARecord;
  }
  if (!stored.Whole()) {
    *error = InputName(path) + ": " + std::to_string(stored.size) + " bytes, fewer than the " +
             std::to_string(kRecordSize) + " of a record";
    return RecordRead::kNotARecord;
  }
  *record = stored.Record();
  return RecordRead::kRead;
}

bool ReadWholeRecordIfAny(const std::string& path, std::optional<ConfigRecord>* record) {
  ConfigRecord read;
  std::string error;
  switch (ReadWholeRecord(path, &read, &error)) {
    case RecordRead::kRead:
      *record = read;
      return true;
    case RecordRead::kMissing:
      record->reset();
      return true;
    case RecordRead::kUnreadable:
    case RecordRead::kNotARecord:
      break;
  }
  Fail(error);
  return false;
}

}  // namespace brackwen
