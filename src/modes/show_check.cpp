// --show and --check: the stored record as text, and whether it is valid.
#include <cstdio>

#include "modes/modes.h"
#include "modes/record_input.h"
#include "record/record_text.h"

namespace brackwen {

int ShowMode(const std::string& file) {
  ConfigRecord record;
  std::string error;
  size_t size = 0;
  if (ReadRecord(file, &record, &error, &size) != RecordRead::kRead) return Fail(error);
  // The locale's encoding: a UTF-8 one shows the code page's characters.
  std::string text = RecordToText(record, Charset::FromLocale());
  if (size > kRecordSize) {
    text += "# " + std::to_string(size - kRecordSize) + " more bytes follow the record in " + InputName(file) + "\n";
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  return Flushed(0);
}

int CheckMode(const std::string& file) {
  ConfigRecord record;
  std::string error;
  switch (ReadRecord(file, &record, &error)) {
    case RecordRead::kRead:
      break;
    case RecordRead::kNotARecord:
      Fail(error);
      return 1;  // read, and not valid
    case RecordRead::kMissing:
    case RecordRead::kUnreadable:
      return Fail(error);
  }
  const auto problems = RecordProblems(record);
  for (const std::string& problem : problems) Fail(InputName(file) + ": " + problem);
  return problems.empty() ? 0 : 1;
}

}  // namespace brackwen
