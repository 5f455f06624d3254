// The dialogue's own texts as the tests expect to see them: the eleven
// prompts, written at column 3, and the review's two questions.
#ifndef BRACKWEN_TESTS_SUPPORT_DIALOGUE_TEXT_H_
#define BRACKWEN_TESTS_SUPPORT_DIALOGUE_TEXT_H_

#include <string>
#include <vector>

namespace brackwen::testing {

inline const std::vector<std::string> kFieldPrompts = {
    "Box ForeGround Color (0-15)     :", "Box BackGround Color (0-7)      :", "Fill ForeGround Color (0-15)    :",
    "Fill BackGround Color (0-7)     :", "Fill Character (Ascii #)        :", "Display ForeGround Color (0-15) :",
    "Display BackGround Color (0-7)  :", "Text for Line 1                 :", "Text for Line 2                 :",
    "Text for Line 3                 :", "Text for Line 4                 :",
};
// As a screen row shows them, from column 1.
inline std::string PromptRow(size_t field) { return "  " + kFieldPrompts[field - 1]; }

inline constexpr char kConfirm[] = "Is everything Correct Above? (Y/N) : ";
inline constexpr char kWhichLine[] = "Which Line is Incorrect? : ";

// The chart on rows 20 to 24, as the format lays it out, written here
// rather than taken from the code.
inline const std::vector<std::string> kChartRows = {
    std::string(34, ' ') + "Color Chart",
    "0 = Black        1 = DBlue       2 = DGreen   3 = DCyan       4 = DRed",
    "5 = DMagenta     6 = DYellow     7 = Grey     8 = DGrey       9 = LBlue",
    "10 = LGreen      11 = LCyan      12 = LRed    13 = LMagenta   14 = LYellow",
    "15 = White",
};

// The seven numbers' ranges as the format states them, so that a range
// widened in the code is caught.
struct FieldRange {
  const char* name;
  int field;  // its number in the dialogue and the review
  int low, high;
};
inline constexpr FieldRange kFieldRanges[] = {
    {"BoxFore", 1, 0, 15},   {"BoxBack", 2, 0, 7},      {"FillFore", 3, 0, 15},   {"FillBack", 4, 0, 7},
    {"FillChar", 5, 0, 255}, {"DisplayFore", 6, 0, 15}, {"DisplayBack", 7, 0, 7},
};

}  // namespace brackwen::testing

#endif  // BRACKWEN_TESTS_SUPPORT_DIALOGUE_TEXT_H_
