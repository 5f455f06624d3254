// Save and Report: the one way the writing modes save and say what they did.
#include "modes/saving.h"

#include <cstdio>
#include <optional>

#include "forms/diff_lines.h"
#include "forms/record_json.h"
#include "text/utf8.h"

namespace brackwen {
namespace {

std::optional<ConfigRecord> Before(const Saved& saved) {
  if (saved.before.Whole()) return saved.before.Record();
  return std::nullopt;
}

std::string TextReport(const Saved& saved) {
  std::string out;
  if (!saved.backup_name.empty()) out += "backup: " + Printable(saved.backup_name) + "\n";
  if (!saved.changed) return out + "unchanged\n";
  return out + DiffLines(Before(saved), saved.after, Charset::FromLocale());
}

// {"changed", "before", "after", "backup", "dry_run"}: a script's one read
// of a write, and whether it was only what a write would do.
std::string JsonReport(const Saved& saved, bool dry_run) {
  const std::optional<ConfigRecord> before = Before(saved);
  return JsonObject()
             .AddBool("changed", saved.changed)
             .Add("before", before ? RecordToJson(*before) : "null")
             .Add("after", RecordToJson(saved.after))
             .Add("backup", saved.backup_name.empty() ? "null" : JsonString(saved.backup_name))
             .AddBool("dry_run", dry_run)
             .Text() +
         "\n";
}

}  // namespace

SaveResult Save(const Decide& decide, const CommandLine& line, const LockWait& wait) {
  SignalSaveHold hold;
  SaveOptions options;
  options.hold = &hold;
  options.only_if_changed = true;
  options.backup = line.Has(kFlagBackup);
  options.dry_run = line.Has(kFlagDryRun);
  options.wait = wait;
  return UpdateRecord(line.Record(), decide, options);
}

SaveResult WouldSave(const ConfigRecord& record, const CommandLine& line) {
  SaveOptions options;
  options.only_if_changed = true;
  options.dry_run = true;
  return UpdateRecord(line.Record(), WriteWhole(record), options);
}

int ReportSave(const SaveResult& saved, const CommandLine& line) {
  if (!saved.note.empty()) Note(saved.note);
  if (!saved.ok()) {
    switch (saved.fault().kind) {
      case SaveFault::Kind::kFailed:
        return Fail(saved.fault().error);
      case SaveFault::Kind::kStopped:
        return kExitFailure;  // the caller ends by what stopped it
    }
  }
  if (!line.Has(kFlagVerbose)) return 0;
  const bool dry_run = line.Has(kFlagDryRun);
  const std::string out = line.Has(kFlagJson) ? JsonReport(*saved, dry_run) : TextReport(*saved);
  std::fwrite(out.data(), 1, out.size(), stdout);
  const int status = Flushed(0);
  // The report reads as a write's, line for line, so that a script can
  // take either; whoever reads it at a terminal learns here that nothing
  // was written.
  if (status == 0 && dry_run) Note("dry run: " + line.Record() + " not written");
  return status;
}

int SaveAndReport(const ConfigRecord& record, const CommandLine& line) {
  return ReportSave(Save(WriteWhole(record), line), line);
}

}  // namespace brackwen
