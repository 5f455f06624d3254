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

}  // namespace brackwen::testing

#endif  // BRACKWEN_TESTS_SUPPORT_DIALOGUE_TEXT_H_
