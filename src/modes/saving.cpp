// SaveAndReport: the one way the writing modes save and say what they did.
#include "modes/saving.h"

#include <cstdio>
#include <optional>

#include "record/record_text.h"
#include "text/utf8.h"

namespace brackwen {
namespace {

int Report(const SaveResult& saved, const ConfigRecord& record, const CommandLine& line) {
  if (saved.outcome == SaveResult::Outcome::kFailed) return Fail(saved.error);
  if (!line.Has(kFlagVerbose)) return 0;
  std::string out;
  if (!saved.backup_name.empty()) out += "backup: " + Printable(saved.backup_name) + "\n";
  if (saved.outcome == SaveResult::Outcome::kUnchanged) {
    out += "unchanged\n";
  } else {
    std::optional<ConfigRecord> before;
    if (saved.before.Whole()) before = saved.before.Record();
    out += DiffLines(before, record, Charset::FromLocale());
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return Flushed(0);
}

SaveOptions OptionsFor(const CommandLine& line, SaveHold* hold) {
  SaveOptions options;
  options.hold = hold;
  options.backup = line.Has(kFlagBackup);
  return options;
}

}  // namespace

int SaveAndReport(const ConfigRecord& record, const CommandLine& line) {
  return SaveAndReport(record, line, ReadStoredRecord(line.Record()));
}

int SaveAndReport(const ConfigRecord& record, const CommandLine& line, StoredRecord before) {
  SignalSaveHold hold;
  return Report(SaveIfChanged(record, line.Record(), OptionsFor(line, &hold), std::move(before)), record, line);
}

}  // namespace brackwen
