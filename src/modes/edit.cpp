// --edit: the record as text in the workspace, opened in the user's editor,
// checked, offered again while it has faults, and written only when it is
// valid and the record did not change meanwhile. The workspace goes on
// every path but those that would lose the user's work; then the text is
// kept and named. An ending signal is passed to the editor while it runs,
// and the program ends by it once the workspace is gone.
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "forms/text_reader.h"
#include "forms/text_writer.h"
#include "modes/edit_workspace.h"
#include "modes/editor.h"
#include "modes/entry_points.h"
#include "modes/record_input.h"
#include "modes/saving.h"
#include "modes/stored_record.h"
#include "terminal/signals.h"

namespace brackwen {
namespace {

// Nothing when the answer is no, or there is nobody to ask.
bool AskAgain() {
  if (!isatty(STDIN_FILENO)) return false;
  std::fputs("Edit again? (y/n) ", stderr);
  char answer[16];
  if (!std::fgets(answer, sizeof answer, stdin)) return false;
  return answer[0] == 'y' || answer[0] == 'Y';
}

// The record as it stands on disk, to compare with what the edit began from.
bool SameAsAtStart(const StoredRecord& now, const RecordIfAny& at_start) {
  if (at_start.found) return now.Whole() && now.Record().ToBytes() == at_start.record.ToBytes();
  return !now.Whole();
}

// How the edit ended: with an exit status, or by a signal, by which the
// program ends once the workspace is gone.
class EditEnd {
 public:
  EditEnd(int status) : status_(status) {}  // NOLINT: an exit status is an ending
  static EditEnd BySignal() { return EditEnd(); }
  // For an edit that did not end by a signal.
  int status() const {
    assert(!by_signal_);
    return status_;
  }

 private:
  EditEnd() : by_signal_(true) {}
  [[maybe_unused]] bool by_signal_ = false;  // read by the assert alone
  int status_ = kExitFailure;
};

// Saves the edited record under the record's lock, which must still hold
// what the edit began from, or still be missing.
EditEnd SaveEdited(const CommandLine& line, const RecordIfAny& record, const ConfigRecord& edited,
                   Workspace& workspace) {
  const std::string record_path = line.Record();
  bool changed_meanwhile = false;
  const Decide decide = [&](const StoredRecord& now) {
    if (SameAsAtStart(now, record)) return Decision::Write(edited);
    changed_meanwhile = true;
    return Decision::Refuse(record_path + " changed while it was being edited; nothing written");
  };
  // A signal while the lock is waited for ends the wait; the program then
  // ends by it, the text kept as after any save that did not happen.
  const SaveResult saved = Save(decide, line, {.stop = [] { return Signals::Ending() != 0; }});
  if (saved.Stopped()) return workspace.Keep("the save was given up while it waited for the lock; nothing written");
  if (changed_meanwhile) return workspace.Keep(saved.fault().error);
  if (ReportSave(saved, line) != 0) return workspace.Keep("nothing written");
  return 0;
}

EditEnd Edit(const CommandLine& line) {
  const std::string record_path = line.Record();
  // Nothing is opened in an editor that could not be saved.
  if (const Status savable = CheckSavable(record_path); !savable.ok()) return Fail(savable.error());
  const Result<RecordIfAny> stored = ReadWholeRecordIfAny(record_path);
  if (!stored.ok()) return Fail(stored.error());
  const RecordIfAny& record = *stored;
  const std::string text = record.found ? RecordToText(record.record, Charset::FromLocale()) : RecordTemplate();
  Workspace workspace;
  if (const Status created = workspace.Create(record_path, text); !created.ok()) return Fail(created.error());

  for (;;) {
    const Result<EditorExit, IoFault> ran = RunEditor(workspace.file());
    if (Signals::Ending()) return EditEnd::BySignal();
    if (!ran.ok()) return Fail(std::string("cannot run the editor: ") + std::strerror(ran.fault().error));
    const EditorExit& editor = *ran;
    switch (editor.how) {
      case EditorExit::How::kKilled:
        return workspace.Keep("the editor was ended by signal " + std::to_string(editor.status) + "; nothing written");
      case EditorExit::How::kExited:
        if (editor.status != 0) {
          return workspace.Keep("the editor exited with status " + std::to_string(editor.status) + "; nothing written");
        }
        break;
    }
    const Result<std::string> read = workspace.Read();
    if (!read.ok()) return workspace.Keep(read.error());
    const std::string& edited = *read;
    if (edited == text) {
      Note("no changes made");
      if (line.Has(kFlagVerbose)) std::fputs("unchanged\n", stdout);
      return Flushed(0);
    }
    TextReader reader;
    reader.Feed(edited);
    const Result<ConfigRecord, TextFault> result = reader.Finish();
    if (!result.ok()) {
      Fail(result.fault().Message(workspace.file()));
      if (!isatty(STDIN_FILENO)) return workspace.Keep("nothing written");
      if (AskAgain()) continue;
      if (Signals::Ending()) return EditEnd::BySignal();
      Fail("nothing written");
      return kExitFailure;
    }
    return SaveEdited(line, record, *result, workspace);
  }
}

}  // namespace

int EditMode(const CommandLine& line) {
  if (const EndNow end = OperandsBetween(line, 0, 0)) return *end;
  Result<std::unique_ptr<Signals>> signals = Signals::Install(Signals::Scope::kEndingOnly);
  if (!signals.ok()) return Fail(signals.error());
  const EditEnd end = Edit(line);  // the workspace is gone when it returns
  if (const int sig = Signals::Ending()) {
    signals->reset();
    Signals::EndBy(sig);
  }
  return end.status();  // no signal: the edit ended with a status
}

}  // namespace brackwen
