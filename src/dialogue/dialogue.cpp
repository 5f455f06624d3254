// CONFIG: the named steps of the dialogue, the chart, the field steps and
// the review, all through the TextConsole.
#include "dialogue/dialogue.h"

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

#include "record/record_update.h"
#include "text/center_text.h"
#include "text/utf8.h"

namespace brackwen {
namespace {

// Where the dialogue stands: one of the named steps, or field k's with its
// number, so that the flow reads field 1 to the last, then the review.
struct Step {
  enum class Name {
    kStart,
    kField,
    kReview,
    kWhichLine,
    kSave,
    kQuit,
    kEnd,
    kDone,
  };
  Name name;
  int field = 0;  // with kField: which, from 1 to the table's size

  static constexpr Step Field(int k) { return {Name::kField, k}; }
  static const Step kStart, kReview, kWhichLine, kSave, kQuit, kEnd, kDone;
};
constexpr Step Step::kStart = {Name::kStart};
constexpr Step Step::kReview = {Name::kReview};
constexpr Step Step::kWhichLine = {Name::kWhichLine};
constexpr Step Step::kSave = {Name::kSave};
constexpr Step Step::kQuit = {Name::kQuit};
constexpr Step Step::kEnd = {Name::kEnd};
constexpr Step Step::kDone = {Name::kDone};

constexpr int kChartTop = 20;
constexpr int kChartBottom = 25;
constexpr int kDialogueTop = 1;
constexpr int kDialogueBottom = 19;

constexpr int kFieldCount = static_cast<int>(FieldTable.size());
constexpr int kScreenWidth = kColumns;
constexpr int kPromptColumn = 3;
constexpr int kEntryColumn = 36;   // just after the prompt's colon
constexpr int kFirstFieldRow = 4;  // field k stands on row k + 3, under the title and two empty rows

constexpr std::string_view kTitle = "Brackwen Configuration Program";
constexpr std::string_view kChartHeading = "Color Chart";
// The chart's entries, five a row below its heading, begin at these columns.
constexpr int kChartColumns[] = {1, 18, 34, 47, 63};
constexpr size_t kChartPerRow = std::size(kChartColumns);

// The chart row that starts with colour `first`: "N = Name" entries joined
// by runs of blanks, nothing after the last.
std::string ChartRow(size_t first) {
  std::string row;
  for (size_t i = 0; i < kChartPerRow && first + i < kColourNames.size(); ++i) {
    const size_t column = static_cast<size_t>(kChartColumns[i]);
    if (row.size() + 1 < column) row.append(column - 1 - row.size(), ' ');
    row += std::to_string(first + i) + " = " + std::string(kColourNames[first + i]);
  }
  return row;
}

constexpr std::string_view kNothingSaved = "Nothing saved.";
constexpr std::string_view kConfirmPrompt = "Is everything Correct Above? (Y/N) : ";
constexpr std::string_view kWhichLinePrompt = "Which Line is Incorrect? : ";

// How a field step is asked: in the first pass under the fields before it,
// or alone on a cleared window when correcting, then back to the review.
enum class Pass { kFirst, kCorrecting };

class Dialogue {
 public:
  Dialogue(TextConsole& console, const std::string& record_path, SaveHold* hold)
      : console_(console), record_path_(record_path), hold_(hold) {}

  Outcome Run() {
    Step step = Step::kStart;
    while (step.name != Step::Name::kDone) {
      try {
        step = Perform(step);
      } catch (const ConsoleStop& stop) {
        step = Stopped(stop);
      }
    }
    outcome_.record = record_;
    return outcome_;
  }

 private:
  Step Perform(Step step) {
    using Name = Step::Name;
    switch (step.name) {
      case Name::kStart:
        StartUp();
        return Step::Field(1);
      case Name::kField:
        return AskField(step.field, Correcting() ? Pass::kCorrecting : Pass::kFirst);
      case Name::kReview:
        return Review();
      case Name::kWhichLine:
        LineNumber = console_.ReadNumber(kWhichLinePrompt);
        if (LineNumber >= 1 && LineNumber <= kFieldCount) return Step::Field(LineNumber);
        return Step::kEnd;
      case Name::kSave:
        return Save();
      // Quit (after the save, or F10) and End (a line number out of range)
      // differ only in what the outcome already says.
      case Name::kQuit:
      case Name::kEnd:
        return EndProgram();
      case Name::kDone:
        return step;
    }
    return Step::kDone;  // not reached: every step is named above
  }

  // Where a console stop sends the dialogue. Only the trap goes to a step of
  // its choosing; the other ways out end without saving.
  Step Stopped(const ConsoleStop& stop) {
    switch (stop.cause) {
      case ConsoleStop::Cause::kTrap:
        return trap_target_;
      case ConsoleStop::Cause::kInterrupt:
        outcome_.ending = Outcome::Ending::kInterrupted;
        break;
      case ConsoleStop::Cause::kSignal:
        outcome_.ending = Outcome::Ending::kSignal;
        outcome_.signal = stop.signal;
        break;
      case ConsoleStop::Cause::kHangup:
        break;
    }
    console_.SayEnded(kNothingSaved);
    return Step::kDone;
  }

  // Both endings: what became of the record said in words (a screen keeps
  // its last picture; a stream of lines needs it said), then the last frame.
  Step EndProgram() {
    switch (outcome_.ending) {
      case Outcome::Ending::kSaved:
        console_.SayEnded("Saved to " + Printable(record_path_) + ".");
        break;
      case Outcome::Ending::kSaveFailed:
        break;  // the error and the kept answers say it
      case Outcome::Ending::kNotSaved:
      case Outcome::Ending::kInterrupted:
      case Outcome::Ending::kSignal:
        console_.SayEnded(kNothingSaved);
        break;
    }
    console_.EndProgram();
    return Step::kDone;
  }

  void TrapKey(KeyCode key, Step target) {
    console_.TrapKey(key);
    trap_target_ = target;
  }

  bool Correcting() const { return Answer.size() == 1 && std::toupper(static_cast<unsigned char>(Answer[0])) == 'N'; }

  void StartUp() {
    TrapKey(KeyCode::kF10, Step::kQuit);
    console_.ClearWindow();
    console_.SetWindow(kChartTop, kChartBottom);
    DrawChart();
    console_.SetWindow(kDialogueTop, kDialogueBottom);
    console_.ClearWindow();
    console_.PrintText(CenterText(kTitle, kScreenWidth), LineEnd::kEnd);
  }

  void DrawChart() {
    console_.PrintText(CenterText(kChartHeading, kScreenWidth), LineEnd::kEnd);
    for (size_t first = 0; first < kColourNames.size(); first += kChartPerRow) {
      console_.PrintText(ChartRow(first), LineEnd::kEnd);
    }
  }

  // While it waits for the record's lock, the ways out still act, and the
  // confirmed answers are kept; once it writes, nothing interrupts it.
  Step Save() {
    outcome_.keep_answers = true;
    const SaveResult saved = SaveConfig(record_, record_path_, {.hold = hold_, .wait = {.stop = [this] {
                                                                                 console_.Poll();
                                                                                 return false;
                                                                               }}});
    outcome_.ending = saved.ok() ? Outcome::Ending::kSaved : Outcome::Ending::kSaveFailed;
    if (saved.Stopped()) {
      outcome_.save = Status::Failed("the save was given up while it waited for the lock");
    } else if (!saved.ok()) {
      outcome_.save = Status::Failed(saved.fault().error);
    }
    outcome_.keep_answers = !saved.ok();
    return Step::kQuit;
  }

  Step AskField(int k, Pass pass) {
    const Field& field = FieldTable[static_cast<size_t>(k - 1)];
    const int row = kFirstFieldRow + k - 1;
    for (bool again = false;; again = true) {
      if (pass == Pass::kCorrecting) {
        console_.ClearWindow();
      } else if (again) {
        // Blank the refused entry, so the row never shows a stale value.
        console_.MoveCursor(row, kEntryColumn);
        console_.PrintSpaces(kScreenWidth - kEntryColumn + 1);
      }
      console_.MoveCursor(row, kPromptColumn);
      if (field.record->line) {
        record_.*field.record->line = ConfigRecord::MakeLine(console_.ReadText(field.prompt, kLineLength));
        break;
      }
      const std::int16_t value = console_.ReadNumber(field.prompt, field.record->low, field.record->high);
      if (InRange(*field.record, value)) {
        record_.*field.record->number = value;
        break;
      }
      console_.AskedAgain(NotInRange(*field.record, std::to_string(value)));
    }
    if (pass == Pass::kCorrecting || k == kFieldCount) return Step::kReview;
    return Step::Field(k + 1);
  }

  Step Review() {
    console_.ClearWindow();
    console_.PrintText("", LineEnd::kEnd);
    console_.PrintText("", LineEnd::kEnd);
    for (const Field& field : FieldTable) {
      console_.PrintText(field.label, LineEnd::kNone);
      console_.PrintSpaces(static_cast<int>(kValueColumn - 1 - field.label.size()));
      if (field.record->line) {
        const RecordLine& line = record_.*field.record->line;
        console_.PrintText(std::string_view(line.data(), line.size()), LineEnd::kEnd);
      } else {
        console_.PrintNumber(record_.*field.record->number, LineEnd::kEnd);
      }
    }
    console_.PrintText("", LineEnd::kEnd);
    console_.PrintText("", LineEnd::kEnd);
    for (;;) {
      Answer = console_.ReadText(kConfirmPrompt, kToEndOfRow);
      const int answer = Answer.size() == 1 ? std::toupper(static_cast<unsigned char>(Answer[0])) : 0;
      if (answer == 'Y') return Step::kSave;
      if (answer == 'N') return Step::kWhichLine;
      console_.AskedAgain("Y or N");
    }
  }

  TextConsole& console_;
  const std::string& record_path_;
  SaveHold* hold_;
  Step trap_target_ = Step::kQuit;
  ConfigRecord record_;
  std::string Answer;
  std::int16_t LineNumber = 0;
  Outcome outcome_;
};

}  // namespace

Outcome RunDialogue(TextConsole& console, const std::string& record_path, SaveHold* hold) {
  return Dialogue(console, record_path, hold).Run();
}

}  // namespace brackwen
