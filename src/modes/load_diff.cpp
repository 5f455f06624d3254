// --load and --diff: a record's text against the stored record. --load
// writes only when the 174 bytes differ, so that running it again changes
// nothing, not even the file's time; --diff says what --load would change,
// by the same walk and the same rules, and writes nothing.
#include <unistd.h>

#include <cstdio>

#include "modes/entry_points.h"
#include "modes/record_input.h"
#include "modes/save_hold.h"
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

int LoadMode(const CommandLine& line) {
  if (const int status = OperandsBetween(line, 0, 1); status >= 0) return status;
  const std::string record_path = line.Record();
  const std::string text = line.operands.empty() ? "-" : line.operands[0];
  std::string error;
  const std::optional<ConfigRecord> record = ReadText(text, &error);
  if (!record) return Fail(error);
  SignalSaveHold hold;
  const SaveResult saved = SaveIfChanged(*record, record_path, {.hold = &hold});
  return saved.outcome == SaveResult::Outcome::kFailed ? Fail(saved.error) : 0;
}

int DiffMode(const CommandLine& line) {
  if (const int status = OperandsBetween(line, 0, 1); status >= 0) return status;
  const std::string record_path = line.Record();
  const std::string text = line.operands.empty() ? "-" : line.operands[0];
  std::string error;
  const std::optional<ConfigRecord> record = ReadText(text, &error);
  if (!record) return Fail(error);
  // What --load would refuse on its way, refused here with its words.
  const StoredRecord stored = ReadStoredRecord(record_path);
  if (stored.state == StoredRecord::State::kFailed) return Fail(stored.error);
  std::optional<ConfigRecord> old_record;
  if (stored.Whole()) old_record = stored.Record();  // shorter: --load writes it over, so none
  const std::string out = DiffLines(old_record, *record, Charset::FromLocale());
  std::fwrite(out.data(), 1, out.size(), stdout);
  return Flushed(out.empty() ? 0 : 1);
}

}  // namespace brackwen
