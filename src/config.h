// CONFIG: the configuration dialogue, as a run of named steps over a
// TextConsole.
#ifndef BRACKWEN_CONFIG_H_
#define BRACKWEN_CONFIG_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/text_console.h"
#include "record/config_record.h"

namespace brackwen {

// One of the eleven fields: how it is asked, the record field it fills,
// and how the review lists it.
struct Field {
  std::string_view prompt;  // 33 characters, so every entry starts in column 36
  const RecordField* record;
  std::string_view label;
  int blanks;  // label and blanks fill 36 columns
};

inline constexpr std::array<Field, 11> FieldTable = {{
    {"Box ForeGround Color (0-15)     :", &kRecordFields[0], "1. Box ForeGround Color : ", 10},
    {"Box BackGround Color (0-7)      :", &kRecordFields[1], "2. Box BackGround Color : ", 10},
    {"Fill ForeGround Color (0-15)    :", &kRecordFields[2], "3. Fill ForeGround Color : ", 9},
    {"Fill BackGround Color (0-7)     :", &kRecordFields[3], "4. Fill BackGround Color : ", 9},
    {"Fill Character (Ascii #)        :", &kRecordFields[4], "5. Fill Character (Ascii) : ", 8},
    {"Display ForeGround Color (0-15) :", &kRecordFields[5], "6. Display ForeGround Color : ", 6},
    {"Display BackGround Color (0-7)  :", &kRecordFields[6], "7. Display BackGround Color : ", 6},
    {"Text for Line 1                 :", &kRecordFields[7], "8. Line 1 Text : ", 19},
    {"Text for Line 2                 :", &kRecordFields[8], "9. Line 2 Text : ", 19},
    {"Text for Line 3                 :", &kRecordFields[9], "10. Line 3 Text : ", 18},
    {"Text for Line 4                 :", &kRecordFields[10], "11. Line 4 Text : ", 18},
}};

inline constexpr bool FieldTableIsWellFormed() {
  for (const Field& field : FieldTable) {
    if (field.prompt.size() != 33 || field.label.size() + static_cast<size_t>(field.blanks) != 36) return false;
  }
  return true;
}
static_assert(FieldTable.size() == kRecordFields.size(), "one field for every field of the record");
static_assert(FieldTableIsWellFormed(), "prompts of 33 characters, labels with their blanks of 36");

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
};

Outcome RunDialogue(TextConsole& console);

}  // namespace brackwen

#endif  // BRACKWEN_CONFIG_H_
