// CONFIG: the configuration dialogue, as a run of named steps over a
// TextConsole, and the FieldTable its steps and review walk.
#ifndef BRACKWEN_DIALOGUE_DIALOGUE_H_
#define BRACKWEN_DIALOGUE_DIALOGUE_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/text_console.h"
#include "record/config_record.h"
#include "record/record_file.h"

namespace brackwen {

// One of the eleven fields: how it is asked, the record field it fills,
// and how the review lists it.
struct Field {
  std::string_view prompt;
  const RecordField* record;
  std::string_view label;  // then blanks up to column 37, where the value starts
};

inline constexpr size_t kValueColumn = 37;
inline constexpr size_t kPromptLength = 33;  // so every entry starts in column 36

// In the record's order, each prompt its field's description padded to
// place the entry (both checked below, so the two tables cannot drift).
inline constexpr std::array<Field, kRecordFields.size()> FieldTable = {{
    {"Box ForeGround Color (0-15)     :", &kRecordFields[0], "1. Box ForeGround Color : "},
    {"Box BackGround Color (0-7)      :", &kRecordFields[1], "2. Box BackGround Color : "},
    {"Fill ForeGround Color (0-15)    :", &kRecordFields[2], "3. Fill ForeGround Color : "},
    {"Fill BackGround Color (0-7)     :", &kRecordFields[3], "4. Fill BackGround Color : "},
    {"Fill Character (Ascii #)        :", &kRecordFields[4], "5. Fill Character (Ascii) : "},
    {"Display ForeGround Color (0-15) :", &kRecordFields[5], "6. Display ForeGround Color : "},
    {"Display BackGround Color (0-7)  :", &kRecordFields[6], "7. Display BackGround Color : "},
    {"Text for Line 1                 :", &kRecordFields[7], "8. Line 1 Text : "},
    {"Text for Line 2                 :", &kRecordFields[8], "9. Line 2 Text : "},
    {"Text for Line 3                 :", &kRecordFields[9], "10. Line 3 Text : "},
    {"Text for Line 4                 :", &kRecordFields[10], "11. Line 4 Text : "},
}};

inline constexpr bool FieldTableIsWellFormed() {
  for (const Field& field : FieldTable) {
    if (field.prompt.size() != kPromptLength || field.label.size() >= kValueColumn) return false;
  }
  return true;
}
inline constexpr bool FieldTableFollowsTheRecord() {
  for (size_t i = 0; i < FieldTable.size(); ++i) {
    if (FieldTable[i].record != &kRecordFields[i]) return false;
    std::string_view prompt = FieldTable[i].prompt;
    while (!prompt.empty() && (prompt.back() == ':' || prompt.back() == ' ')) prompt.remove_suffix(1);
    if (prompt != FieldTable[i].record->description) return false;
  }
  return true;
}
static_assert(FieldTableIsWellFormed(), "prompts of 33 characters, labels that end before the value");
static_assert(FieldTableFollowsTheRecord(), "the record's fields in its order, each prompt its description");

struct Outcome {
  enum class Ending {
    kSaved,        // the record was written
    kNotSaved,     // F10, a line number outside 1 to 11, or the terminal gone
    kInterrupted,  // Ctrl-C
    kSignal,       // a signal asked us to end; `signal` says which
    kSaveFailed,   // `error` says why
  };
  Ending ending = Ending::kNotSaved;
  int signal = 0;
  std::string error;
  ConfigRecord record;  // as the dialogue left it
  // The answers were confirmed but never saved (a failed save, or a way out
  // taken while the save waited for the record's lock): keep them.
  bool keep_answers = false;
};

// Runs the whole dialogue; a confirmed record is saved to `record_path`,
// under `hold` when one is given.
Outcome RunDialogue(TextConsole& console, const std::string& record_path = kConfigFileName, SaveHold* hold = nullptr);

}  // namespace brackwen

#endif  // BRACKWEN_DIALOGUE_DIALOGUE_H_
