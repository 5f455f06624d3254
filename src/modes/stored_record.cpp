// The stored record read through record_file, with the mix-ups named.
#include "modes/stored_record.h"

#include <unistd.h>

#include "forms/text_reader.h"
#include "modes/modes.h"
#include "modes/record_input.h"
#include "record/record_file.h"
#include "text/number.h"

namespace brackwen {

// Sorts what a path leads to into a whole record or a reason there is none. ReadRecordFile
// supplies the head and the size, and ReadWholeRecord judges them; ReadWholeRecordIfAny builds on
// its answer and passes on every fault but a missing file.
std::string TextInsteadOfRecord(const std::string& name) {
  return name + " holds a record's text, not a record; --load writes a record from it";
}

Result<WholeRecord, NoRecord> ReadWholeRecord(const std::string& path) {
  const Result<StoredRecord, ReadFault> read =
      path == "-" ? ReadRecordFile(STDIN_FILENO, InputName(path), false) : ReadRecordFile(path);
  if (!read.ok()) {
    const bool missing = read.fault().kind == ReadFault::Kind::kMissing;
    return NoRecord{missing ? NoRecord::Why::kMissing : NoRecord::Why::kUnreadable, read.fault().error};
  }
  const StoredRecord& stored = *read;
  // Asked before the length, so that a short text gets the --load hint and not a byte count.
  if (LooksLikeText(stored.head)) return NoRecord{NoRecord::Why::kNotARecord, TextInsteadOfRecord(InputName(path))};
  // A longer file passes: of 200 bytes the first 174 make the record, and size stays 200.
  if (!stored.Whole()) {
    return NoRecord{NoRecord::Why::kNotARecord, InputName(path) + ": " + Counted(stored.size, "byte") +
                                                    ", fewer than the " + std::to_string(kRecordSize) + " of a record"};
  }
  return WholeRecord{stored.Record(), stored.size};
}

Result<RecordIfAny> ReadWholeRecordIfAny(const std::string& path) {
  const Result<WholeRecord, NoRecord> read = ReadWholeRecord(path);
  if (read.ok()) return RecordIfAny{true, read->record};
  if (read.fault().why == NoRecord::Why::kMissing) return RecordIfAny{};
  return Status::Failed(read.fault().error);
}

}  // namespace brackwen
