// The dialogue as a mode: the early check, the terminal, the console, the
// outcome's exit status, and the answers kept when the save fails.
#include <cstdio>
#include <exception>
#include <memory>
#include <new>

#include "dialogue/dialogue.h"
#include "forms/text_writer.h"
#include "modes/entry_points.h"
#include "modes/saving.h"
#include "record/record_file.h"
#include "terminal/signals.h"
#include "terminal/terminal.h"

namespace brackwen {
namespace {

// The record's bytes as they were typed, for a save that could not work,
// after why it failed (if it did).
void KeepAnswers(const std::string& failure, const ConfigRecord& record) {
  std::string lines = failure.empty() ? std::string() : NoteLine(failure);
  lines += NoteLine("the answers, as text for --load:");
  lines += RecordToText(record, Charset::FromLocale());
  Keep(lines);
}

enum class Shown { kAsTheTerminalAllows, kLineByLine };

int Run(const CommandLine& line, Shown shown) {
  if (const EndNow end = OperandsBetween(line, 0, 0)) return *end;
  const std::string record_path = line.Record();
  // Everything typed would be lost to a save that cannot work: say so now.
  if (const Status savable = CheckSavable(record_path); !savable.ok()) return Fail(savable.error());
  const Charset charset = Charset::FromLocale();
  Result<std::unique_ptr<Terminal>> opened = Terminal::Open(charset, shown == Shown::kLineByLine);
  if (!opened.ok()) return Fail(opened.error());
  Terminal& terminal = **opened;
  // The terminal took descriptors of its own; the save must still find
  // room for its, so the check is made again, before anything is drawn.
  if (const Status savable = CheckSavable(record_path); !savable.ok()) {
    if (const Status stopped = terminal.Stop(); !stopped.ok()) Fail(stopped.error());
    return Fail(savable.error());
  }
  if (!terminal.note().empty()) Note(terminal.note());

  Outcome outcome;
  try {
    TextConsole console(terminal.keys(), terminal.display(), charset);
    SignalSaveHold hold;
    outcome = RunDialogue(console, record_path, &hold);
  } catch (const std::bad_alloc&) {
    throw;  // the terminal goes back as it unwinds; main says it in one line
  } catch (const std::exception& e) {
    if (const Status stopped = terminal.Stop(); !stopped.ok()) Fail(stopped.error());
    return Fail(e.what());
  }
  // The status still says what became of the file; the message says that
  // the terminal needs a `stty sane`.
  if (const Status stopped = terminal.Stop(); !stopped.ok()) Fail(stopped.error());

  const std::string failure = outcome.save.ok() ? std::string() : outcome.save.error();
  if (outcome.keep_answers) {
    KeepAnswers(failure, outcome.record);
  } else if (!failure.empty()) {
    Fail(failure);
  }
  switch (outcome.ending) {
    case Outcome::Ending::kSaved:
      return kExitSaved;
    case Outcome::Ending::kNotSaved:
      return kExitNotSaved;
    case Outcome::Ending::kInterrupted:
      return kExitInterrupted;
    case Outcome::Ending::kSaveFailed:
      return kExitFailure;
    case Outcome::Ending::kSignal:
      // Let the parent see the signal itself, now that the terminal is back.
      Signals::EndBy(outcome.signal);
  }
  return kExitFailure;
}

}  // namespace

int DialogueMode(const CommandLine& line) { return Run(line, Shown::kAsTheTerminalAllows); }

int LineMode(const CommandLine& line) { return Run(line, Shown::kLineByLine); }

}  // namespace brackwen
