// --load and --diff: a record's text against the stored record. --load
// writes only when the 174 bytes differ, so that running it again changes
// nothing, not even the file's time; --diff says what --load would change.
#include <unistd.h>

#include <cstdio>

#include "modes/modes.h"
#include "modes/record_input.h"
#include "record/record_text.h"

namespace brackwen {
namespace {

std::optional<ConfigRecord> ReadText(const std::string& text, std::string* error) {
  if (text == "-" && isatty(STDIN_FILENO)) {
    Fail("reading the record's text from the terminal until end of file (Ctrl-D)");
  }
  return ReadRecordText(text, error);
}

}  // namespace

int LoadMode(const std::string& record_path, const std::string& text) {
  std::string error;
  const std::optional<ConfigRecord> record = ReadText(text, &error);
  if (!record) return Fail(error);
  const StoredRecord stored = ReadStoredRecord(record_path);
  if (stored.Whole() && stored.Record().ToBytes() == record->ToBytes()) return 0;
  if (const std::string failed = SaveConfig(*record, record_path); !failed.empty()) return Fail(failed);
  return 0;
}

int DiffMode(const std::string& record_path, const std::string& text) {
  std::string error;
  const std::optional<ConfigRecord> record = ReadText(text, &error);
  if (!record) return Fail(error);
  std::optional<ConfigRecord> old_record;
  if (!ReadRecordIfAny(record_path, &old_record)) return kExitFailure;
  const Charset charset = Charset::FromLocale();
  std::string out;
  for (const RecordField& field : kRecordFields) {
    const std::string new_value = FieldValue(*record, field, charset);
    const std::string old_value = old_record ? FieldValue(*old_record, field, charset) : "(none)";
    if (old_value != new_value) out += std::string(field.name) + ": " + old_value + " -> " + new_value + "\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return Flushed(out.empty() ? 0 : 1);
}

}  // namespace brackwen
