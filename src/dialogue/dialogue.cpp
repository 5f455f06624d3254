// CONFIG: the named steps of the dialogue, the chart, the field steps and
// the review, all through the TextConsole.
#include "dialogue/dialogue.h"

#include <cctype>
#include <cstdint>
#include <string_view>

#include "text/center_text.h"

namespace brackwen {
namespace {

enum class Step {
  kStart,
  kField1,
  kField2,
  kField3,
  kField4,
  kField5,
  kField6,
  kField7,
  kField8,
  kField9,
  kField10,
  kField11,
  kReview,
  kWhichLine,
  kSave,
  kQuit,
  kEnd,
  kDone,
};

constexpr int kChartTop = 20;
constexpr int kChartBottom = 25;
constexpr int kDialogueTop = 1;
constexpr int kDialogueBottom = 19;

constexpr int kFieldCount = static_cast<int>(FieldTable.size());
constexpr int kScreenWidth = kColumns;
constexpr int kPromptColumn = 3;
constexpr int kEntryColumn = 36;   // just after the prompt's colon
constexpr int kFirstFieldRow = 4;  // field k stands on row k + 3, under the title and two empty rows

// The chart rows below its heading: entries separated by runs of blanks so
// that they begin at columns 1, 18, 34, 47 and 63.
constexpr std::string_view kChartRows[] = {
    "0 = Black        1 = DBlue       2 = DGreen   3 = DCyan       4 = DRed",
    "5 = DMagenta     6 = DYellow     7 = Grey     8 = DGrey       9 = LBlue",
    "10 = LGreen      11 = LCyan      12 = LRed    13 = LMagenta   14 = LYellow",
    "15 = White",
};

constexpr std::string_view kConfirmPrompt = "Is everything Correct Above? (Y/N) : ";
constexpr std::string_view kWhichLinePrompt = "Which Line is Incorrect? : ";

class Dialogue {
 public:
  Dialogue(TextConsole& console, const std::string& record_path, SaveHold* hold)
      : console_(console), record_path_(record_path), hold_(hold) {}

  Outcome Run() {
    Step step = Step::kStart;
    while (step != Step::kDone) {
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
    switch (step) {
      case Step::kStart:
        StartUp();
        return Step::kField1;
      case Step::kReview:
        return Review();
      case Step::kWhichLine:
        LineNumber = console_.ReadNumber(kWhichLinePrompt);
        if (LineNumber >= 1 && LineNumber <= kFieldCount) return FieldStep(LineNumber);
        return Step::kEnd;
      case Step::kField1:
      case Step::kField2:
      case Step::kField3:
      case Step::kField4:
      case Step::kField5:
      case Step::kField6:
      case Step::kField7:
      case Step::kField8:
      case Step::kField9:
      case Step::kField10:
      case Step::kField11:
        return AskField(static_cast<int>(step) - static_cast<int>(Step::kField1) + 1);
      case Step::kSave:
        // Never interrupted: the trap is acted on only inside console operations.
        outcome_.error = SaveConfig(record_, record_path_, {.hold = hold_});
        outcome_.ending = outcome_.error.empty() ? Outcome::Ending::kSaved : Outcome::Ending::kSaveFailed;
        return Step::kQuit;
      case Step::kQuit:
      case Step::kEnd:
        console_.EndProgram();
        return Step::kDone;
      case Step::kDone:
        return Step::kDone;
    }
    return Step::kDone;  // not reached: every step is named above
  }

  // Where a console stop sends the dialogue. Only the trap goes to a step of
  // its choosing; the other ways out end without saving.
  Step Stopped(const ConsoleStop& stop) {
    switch (stop.cause) {
      case ConsoleStop::Cause::kTrap:
        return ToStep(stop.target);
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
    return Step::kDone;
  }

  static Step FieldStep(int k) { return ToStep(static_cast<int>(Step::kField1) + k - 1); }

  // The trap carries its step as a number; one that names no step ends.
  static Step ToStep(int value) {
    if (value < static_cast<int>(Step::kStart) || value > static_cast<int>(Step::kDone)) return Step::kDone;
    return static_cast<Step>(value);
  }

  bool Correcting() const { return Answer.size() == 1 && std::toupper(static_cast<unsigned char>(Answer[0])) == 'N'; }

  void StartUp() {
    title_ = "Brackwen Configuration Program";
    console_.TrapKey(KeyCode::kF10, static_cast<int>(Step::kQuit));
    console_.ClearWindow();
    console_.SetWindow(kChartTop, kChartBottom);
    DrawChart();
    console_.SetWindow(kDialogueTop, kDialogueBottom);
    console_.ClearWindow();
    console_.PrintText(CenterText(title_, kScreenWidth), true);
  }

  void DrawChart() {
    console_.PrintText(CenterText("Color Chart", kScreenWidth), true);
    for (std::string_view row : kChartRows) console_.PrintText(row, true);
  }

  Step AskField(int k) {
    const Field& field = FieldTable[static_cast<size_t>(k - 1)];
    const int row = kFirstFieldRow + k - 1;
    for (bool again = false;; again = true) {
      if (Correcting()) {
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
      const std::int16_t value = console_.ReadNumber(field.prompt);
      if (InRange(*field.record, value)) {
        record_.*field.record->number = value;
        break;
      }
    }
    if (Correcting()) return Step::kReview;
    return k == kFieldCount ? Step::kReview : FieldStep(k + 1);
  }

  Step Review() {
    console_.ClearWindow();
    console_.PrintText("", true);
    console_.PrintText("", true);
    for (const Field& field : FieldTable) {
      console_.PrintText(field.label, false);
      console_.PrintSpaces(static_cast<int>(kValueColumn - 1 - field.label.size()));
      if (field.record->line) {
        const RecordLine& line = record_.*field.record->line;
        console_.PrintText(std::string_view(line.data(), line.size()), true);
      } else {
        console_.PrintNumber(record_.*field.record->number, true);
      }
    }
    console_.PrintText("", true);
    console_.PrintText("", true);
    for (;;) {
      Answer = console_.ReadText(kConfirmPrompt, 0);
      if (Answer.size() != 1) continue;
      const int answer = std::toupper(static_cast<unsigned char>(Answer[0]));
      if (answer == 'Y') return Step::kSave;
      if (answer == 'N') return Step::kWhichLine;
    }
  }

  TextConsole& console_;
  const std::string& record_path_;
  SaveHold* hold_;
  std::string title_;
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
