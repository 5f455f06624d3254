// The stored record read through record_file, with the mix-ups named.
#include "modes/stored_record.h"

#include <unistd.h>

#include "forms/text_reader.h"
#include "modes/modes.h"
#include "modes/record_input.h"
#include "record/record_file.h"
#include "text/number.h"

namespace brackwen {

std::string TextInsteadOfRecord(const std::string& name) {
  return name + " holds a record's text, not a record; --load writes a record from it";
}

Result<WholeRecord, NoRecord> ReadWholeRecord(const std::string& path) {
  const StoredRecord stored = path == "-" ? ReadRecordFile(STDIN_FILENO, InputName(path), false) : ReadRecordFile(path);
  switch (stored.state) {
    case StoredRecord::State::kMissing:
      return NoRecord{NoRecord::Why::kMissing, stored.error};
    case StoredRecord::State::kFailed:
      return NoRecord{NoRecord::Why::kUnreadable, stored.error};
    case StoredRecord::State::kRead:
      break;
  }
  if (LooksLikeText(stored.head)) return NoRecord{NoRecord::Why::kNotARecord, TextInsteadOfRecord(InputName(path))};
  if (!stored.Whole()) {
    return NoRecord{NoRecord::Why::kNotARecord, InputName(path) + ": " + Counted(stored.size, "byte") +
                                                    ", fewer than the " + std::to_string(kRecordSize) + " of a record"};
  }
  return WholeRecord{stored.Record(), stored.size};
}

Result<std::optional<ConfigRecord>> ReadWholeRecordIfAny(const std::string& path) {
  const Result<WholeRecord, NoRecord> read = ReadWholeRecord(path);
  if (read.ok()) return std::optional<ConfigRecord>(read->record);
  if (read.fault().why == NoRecord::Why::kMissing) return std::optional<ConfigRecord>();
  return Status::Failed(read.fault().error);
}

}  // namespace brackwen
