// The dialogue on a headless console: scripted keys in, the 25 screen rows
// and the file bytes out.
#include "dialogue/dialogue.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "support/dialogue_text.h"
#include "support/golden_record.h"
#include "support/headless.h"
#include "support/padded.h"
#include "support/temp_dir.h"
#include "support/typical_answers.h"

namespace brackwen {
namespace {

using testing::Padded;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Where the lines stand in the file, from the record's own layout.
constexpr size_t kLine1At = offsetof(ConfigRecord, Line1);
constexpr size_t kLine2At = offsetof(ConfigRecord, Line2);

const char kF10[] = "\x1b[21~";

const std::vector<std::string> kChart = [] {
  std::vector<std::string> rows;
  for (const std::string& row : testing::kChartRows) rows.push_back(Padded(row));
  rows.push_back(Padded(""));
  return rows;
}();

// Rows 1 to 19 as given (missing rows blank), then the chart.
std::vector<std::string> Expected(std::vector<std::string> dialogue) {
  dialogue.resize(19);
  for (auto& row : dialogue) row = Padded(row);
  dialogue.insert(dialogue.end(), kChart.begin(), kChart.end());
  return dialogue;
}

std::vector<std::string> Rows(const Screen& screen) {
  std::vector<std::string> rows;
  for (int row = 1; row <= kRows; ++row) rows.push_back(screen.Row(row));
  return rows;
}

struct DialogueRun {
  Outcome outcome;
  std::vector<std::string> rows;  // the screen when the dialogue ended
  bool saved_file = false;
  std::string file;
};

// Runs the dialogue in a fresh directory (holding `existing` as brackwen.cnf
// when given). Each key chunk arrives on its own; when the script runs out
// the input closes, so a script that stops early shows the screen as it was.
DialogueRun RunDialogueWith(const std::vector<ScriptedKeys::Chunk>& keys, const std::string* existing = nullptr) {
  TempDir dir;
  testing::ChangeDir in_dir(dir.path());
  if (existing) WriteFile(dir / kConfigFileName, *existing);
  ScriptedKeys source(keys);
  HeadlessDisplay display;
  Charset charset("UTF-8");
  TextConsole console(source, display, charset);
  DialogueRun run;
  run.outcome = RunDialogue(console);
  run.rows = Rows(console.screen());
  EXPECT_EQ(display.shown, console.screen()) << "the last frame shows the final screen";
  run.saved_file = std::filesystem::exists(dir / kConfigFileName);
  if (run.saved_file) run.file = ReadFile(dir / kConfigFileName);
  return run;
}

DialogueRun RunDialogueWith(const std::vector<std::string>& keys, const std::string* existing = nullptr) {
  std::vector<ScriptedKeys::Chunk> chunks;
  for (const std::string& key : keys) chunks.push_back({key});
  return RunDialogueWith(chunks, existing);
}

std::vector<std::string> Entries(const std::vector<std::string>& entries) {
  std::vector<std::string> keys;
  for (const std::string& entry : entries) keys.push_back(entry + "\r");
  return keys;
}

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<std::string> kNumbers = Entries(testing::TypicalAnswers(testing::kNumberAnswers));
const std::vector<std::string> kFirstPass = Entries(testing::TypicalAnswers());

std::string Line40(const std::string& text) { return Padded(text, 40); }

const std::vector<std::string> kFirstReview = {
    "",
    "",
    "1. Box ForeGround Color :           1",
    "2. Box BackGround Color :           0",
    "3. Fill ForeGround Color :          9",
    "4. Fill BackGround Color :          0",
    "5. Fill Character (Ascii) :         177",
    "6. Display ForeGround Color :       15",
    "7. Display BackGround Color :       1",
    "8. Line 1 Text :                    " + Line40("Welcome to"),
    "9. Line 2 Text :                    " + Line40("Brackwen"),
    "10. Line 3 Text :                   " + Line40(""),
    "11. Line 4 Text :                   " + Line40("Have a nice day"),
    "",
    "",
    "Is everything Correct Above? (Y/N) : ",
};

TEST(DialogueTest, TypicalPath) {
  // The first pass, stopped while line 4 is being typed.
  auto keys = Entries(testing::TypicalAnswers(kRecordFields.size() - 1));
  keys.push_back(testing::kTypicalAnswers[kRecordFields.size() - 1]);
  EXPECT_EQ(RunDialogueWith(keys).rows, Expected({
                                            "                         Brackwen Configuration Program",
                                            "",
                                            "",
                                            "  Box ForeGround Color (0-15)     :1",
                                            "  Box BackGround Color (0-7)      :0",
                                            "  Fill ForeGround Color (0-15)    :9",
                                            "  Fill BackGround Color (0-7)     :0",
                                            "  Fill Character (Ascii #)        :177",
                                            "  Display ForeGround Color (0-15) :15",
                                            "  Display BackGround Color (0-7)  :1",
                                            "  Text for Line 1                 :Welcome to",
                                            "  Text for Line 2                 :Brackwen",
                                            "  Text for Line 3                 :",
                                            "  Text for Line 4                 :Have a nice day",
                                        }));

  EXPECT_EQ(RunDialogueWith(kFirstPass).rows, Expected(kFirstReview));

  auto correcting = Join(kFirstPass, Entries({"n", "6"}));
  EXPECT_EQ(RunDialogueWith(correcting).rows,
            Expected({"", "", "", "", "", "", "", "", "  Display ForeGround Color (0-15) :"}));

  auto corrected = Join(correcting, Entries({"14"}));
  auto second_review = kFirstReview;
  second_review[7] = "6. Display ForeGround Color :       14";
  EXPECT_EQ(RunDialogueWith(corrected).rows, Expected(second_review));

  const DialogueRun saved = RunDialogueWith(Join(corrected, Entries({"y"})));
  EXPECT_EQ(saved.outcome.ending, Outcome::Ending::kSaved);
  second_review[15] += "y";
  EXPECT_EQ(saved.rows, Expected(second_review)) << "saving leaves the screen as it was";
  EXPECT_EQ(saved.file,
            testing::RecordBytes(testing::kTypicalNumbers, {"Welcome to", "Brackwen", "", "Have a nice day"}));
}

// Field k is reached after the entries of the fields before it.
std::vector<std::string> UpToField(int k) {
  return std::vector<std::string>(kFirstPass.begin(), kFirstPass.begin() + (k - 1));
}

// The ranges as the record's format states them, from tests/support rather
// than from the code's table, so that a widened range is caught.
TEST(DialogueTest, EveryRangeAsTheFormatStatesIt) {
  for (const auto& r : testing::kFieldRanges) {
    SCOPED_TRACE("field " + std::to_string(r.field));
    const std::string below = std::to_string(r.low - 1) + "\r", above = std::to_string(r.high + 1) + "\r";
    for (int accepted : {r.low, r.high}) {
      const DialogueRun run =
          RunDialogueWith(Join(UpToField(r.field), {below, above, std::to_string(accepted) + "\r", "9"}));
      EXPECT_EQ(run.outcome.record.*FieldTable[static_cast<size_t>(r.field - 1)].record->number, accepted);
      EXPECT_EQ(run.rows[static_cast<size_t>(r.field + 3)].substr(35, 2), "9 ") << "the next field is asked";
    }
  }
}

TEST(DialogueTest, NumberFieldsAskAgainUntilInRange) {
  const struct {
    int field;
    std::vector<std::string> entries;
    std::int16_t stored;
  } kCases[] = {
      {1, Entries({"16", "15"}), 15},
      {2, Entries({"8", "-1", "7"}), 7},
      {2, Entries({"0"}), 0},
      {5, Entries({"256", "0"}), 0},
      {5, Entries({"255"}), 255},
      {5, Entries({"", "abc", "1 2", "99999", "-32769", " +12 "}), 12},  // not numbers: asked again in place
      {7, Entries({"32767", "-32768", "7"}), 7},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE("field " + std::to_string(c.field) + " last entry " + c.entries.back());
    const DialogueRun run = RunDialogueWith(Join(Join(UpToField(c.field), c.entries), {"9"}));
    // The row shows the prompt and the accepted entry only, never a refused one.
    const std::string& row = run.rows[static_cast<size_t>(c.field + 2)];
    const std::string& accepted = c.entries.back();
    EXPECT_EQ(row.substr(35), Padded(accepted.substr(0, accepted.size() - 1), 45));
    // The next field is asked, and shows what is being typed.
    EXPECT_EQ(run.rows[static_cast<size_t>(c.field + 3)].substr(35, 2), "9 ");
    EXPECT_EQ(run.outcome.record.*FieldTable[static_cast<size_t>(c.field - 1)].record->number, c.stored);
  }
}

TEST(DialogueTest, TextsAreCutOrFilledToForty) {
  const std::string long_text(45, 'L');
  const DialogueRun run = RunDialogueWith(Join(kNumbers, Entries({long_text.c_str(), "a, \"quoted\" b", "", "x"})));
  EXPECT_EQ(std::string(run.outcome.record.Line1.data(), 40), std::string(40, 'L'));
  EXPECT_EQ(std::string(run.outcome.record.Line2.data(), 40), Line40("a, \"quoted\" b"));
  EXPECT_EQ(run.rows[9], Padded("8. Line 1 Text :                    " + std::string(40, 'L')));
}

TEST(DialogueTest, CorrectionAsksAloneOnAClearedWindowEachTime) {
  // Line 8 is asked alone on its own row.
  EXPECT_EQ(RunDialogueWith(Join(kFirstPass, Entries({"N", "8"}))).rows,
            Expected({"", "", "", "", "", "", "", "", "", "", "  Text for Line 1                 :"}));
  // A refused number clears the window again before it is asked again.
  EXPECT_EQ(RunDialogueWith(Join(kFirstPass, Join(Entries({"n", "2", "9"}), {"3"}))).rows,
            Expected({"", "", "", "", "  Box BackGround Color (0-7)      :3"}));
  // Line 11, the last the which-line prompt takes, corrects Line 4.
  const DialogueRun last = RunDialogueWith(Join(kFirstPass, Entries({"n", "11", "Goodbye", "y"})));
  EXPECT_EQ(last.outcome.ending, Outcome::Ending::kSaved);
  EXPECT_EQ(last.file, testing::RecordBytes({1, 0, 9, 0, 177, 15, 1}, {"Welcome to", "Brackwen", "", "Goodbye"}));
  // Correcting field 5 then confirming saves the new fill character and the rest as first given.
  const DialogueRun run = RunDialogueWith(Join(kFirstPass, Entries({"n", "5", "219", "n", "2", "7", "Y"})));
  EXPECT_EQ(run.outcome.ending, Outcome::Ending::kSaved);
  ASSERT_EQ(run.file.size(), 174u);
  EXPECT_EQ(run.file.substr(0, kLine1At), std::string("\x01\x00\x07\x00\x09\x00\x00\x00\xdb\x00\x0f\x00\x01\x00", 14));
  EXPECT_EQ(run.file.substr(kLine1At, kLineLength), Line40("Welcome to"));
}

TEST(DialogueTest, ConfirmationIsAskedAgainOnTheNextRowAndScrolls) {
  const DialogueRun run = RunDialogueWith(Join(kFirstPass, Entries({"", "YN", "yes", "x", "q"})));
  // Five refused answers fill rows 16 to 19 and scroll the window twice.
  auto rows = kFirstReview;
  rows.push_back("Is everything Correct Above? (Y/N) : YN");
  rows.push_back("Is everything Correct Above? (Y/N) : yes");
  rows.push_back("Is everything Correct Above? (Y/N) : x");
  rows.push_back("Is everything Correct Above? (Y/N) : q");
  rows.push_back("Is everything Correct Above? (Y/N) : ");
  rows.erase(rows.begin(), rows.begin() + 2);
  EXPECT_EQ(run.rows, Expected(rows));
  EXPECT_FALSE(run.saved_file);
}

TEST(DialogueTest, WhichLineOutsideOneToElevenEndsWithoutSaving) {
  const std::string existing = "untouched";
  for (const char* line : {"12", "0", "-1", "32767"}) {
    SCOPED_TRACE(line);
    const DialogueRun run = RunDialogueWith(Join(kFirstPass, Entries({"n", line})), &existing);
    EXPECT_EQ(run.outcome.ending, Outcome::Ending::kNotSaved);
    EXPECT_EQ(run.file, existing);
    EXPECT_EQ(run.rows[16], Padded(std::string("Which Line is Incorrect? : ") + line));
  }
  // An empty or mistyped answer is asked again in place, not taken as 0.
  const DialogueRun run = RunDialogueWith(Join(kFirstPass, Entries({"n", "", "abc", "3"})));
  EXPECT_EQ(run.rows, Expected({"", "", "", "", "", "  Fill ForeGround Color (0-15)    :"}));
}

TEST(DialogueTest, WaysOutWithoutSaving) {
  const std::string existing(200, 'E');
  const struct {
    const char* name;
    std::vector<std::string> keys;
    Outcome::Ending ending;
  } kCases[] = {
      {"F10 at the first field", {kF10}, Outcome::Ending::kNotSaved},
      {"F10 in the middle of an entry", Join(UpToField(4), {"1", "2", kF10}), Outcome::Ending::kNotSaved},
      {"F10 at the review", Join(kFirstPass, {kF10}), Outcome::Ending::kNotSaved},
      {"F10 while correcting", Join(kFirstPass, Join(Entries({"n", "3"}), {kF10})), Outcome::Ending::kNotSaved},
      {"Ctrl-C", Join(UpToField(9), {"\x03"}), Outcome::Ending::kInterrupted},
      {"terminal gone", UpToField(3), Outcome::Ending::kNotSaved},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const DialogueRun run = RunDialogueWith(c.keys, &existing);
    EXPECT_EQ(run.outcome.ending, c.ending);
    EXPECT_EQ(run.file, existing);
  }
  // The screen stays as it was when F10 came, the entry in progress dropped
  // from the record but still shown.
  const DialogueRun run = RunDialogueWith(Join(UpToField(2), {"5", kF10}));
  EXPECT_EQ(run.rows[4], Padded("  Box BackGround Color (0-7)      :5"));
}

// However the keys are bunched, the ways out act where they stand among
// them, and nothing typed after one is acted on.
TEST(DialogueTest, WaysOutActInTheOrderTyped) {
  const std::string existing(200, 'E');
  const struct {
    const char* name;
    std::vector<ScriptedKeys::Chunk> chunks;
    Outcome::Ending ending;
    std::int16_t box_fore;  // what field 1 holds at the end
    const char* row5;       // field 2's row
  } kCases[] = {
      {"F10 then Ctrl-C in one read", {{std::string(kF10) + "\x03"}}, Outcome::Ending::kNotSaved, 0, ""},
      {"Ctrl-C then F10 in one read", {{std::string("\x03") + kF10}}, Outcome::Ending::kInterrupted, 0, ""},
      {"keys before F10 act first, keys after it never",
       {{std::string("3\r") + kF10 + "4\r"}},
       Outcome::Ending::kNotSaved,
       3,
       ""},
      {"F10 taken at a checkpoint", {{"3\r"}, {kF10, true}}, Outcome::Ending::kNotSaved, 3, ""},
      {"F10 typed ahead behind an entry",
       {{"3\r5"}, {std::string("\r") + kF10, true}},
       Outcome::Ending::kNotSaved,
       3,
       "  Box BackGround Color (0-7)      :5"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const DialogueRun run = RunDialogueWith(c.chunks, &existing);
    EXPECT_EQ(run.outcome.ending, c.ending);
    EXPECT_EQ(run.outcome.record.BoxFore, c.box_fore);
    EXPECT_EQ(run.rows[4], Padded(c.row5));
    EXPECT_EQ(run.file, existing);
  }
}

TEST(DialogueTest, LowerCaseYSavesAndKeysBeforeTheTrapAreKept) {
  // Everything typed ahead in one burst is used in order.
  std::string burst;
  for (const auto& key : Join(kFirstPass, Entries({"y"}))) burst += key;
  const DialogueRun run = RunDialogueWith({burst});
  EXPECT_EQ(run.outcome.ending, Outcome::Ending::kSaved);
  EXPECT_EQ(run.file.size(), 174u);
}

TEST(DialogueTest, ChartStaysThroughReviewsAndCorrections) {
  std::vector<std::string> keys = kFirstPass;
  for (int i = 0; i < 6; ++i) keys = Join(keys, Entries({"", "n", "11", std::string(50, 'z').c_str()}));
  const DialogueRun run = RunDialogueWith(keys);
  const std::vector<std::string> chart(run.rows.begin() + 19, run.rows.end());
  EXPECT_EQ(chart, kChart);
}

TEST(DialogueTest, NonAsciiTextIsOneCharacterAndOneByte) {
  const std::string e_acute = "\xc3\xa9";
  std::string text;
  for (int i = 0; i < 41; ++i) text += e_acute;  // one more than fits
  const DialogueRun run = RunDialogueWith(Join(Join(kNumbers, Entries({text.c_str(),
                                                                       "\xe2\x82\xac"
                                                                       "a",
                                                                       "", ""})),
                                               Entries({"y"})));
  EXPECT_EQ(run.file.substr(kLine1At, kLineLength), std::string(40, '\x82'));
  EXPECT_EQ(run.file.substr(kLine2At, kLineLength), Line40("a")) << "the euro sign is not in the code page";
}

}  // namespace
}  // namespace brackwen
