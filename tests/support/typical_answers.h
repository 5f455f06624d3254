// The typical path's answers as the tests type them in the first pass,
// one a field in the dialogue's order, written down once. The display's
// foreground is 15 here; the tests that correct it to 14 reach the golden
// record's numbers (kTypicalNumbers). FieldTableTest holds their count to
// the record's table.
#ifndef BRACKWEN_TESTS_SUPPORT_TYPICAL_ANSWERS_H_
#define BRACKWEN_TESTS_SUPPORT_TYPICAL_ANSWERS_H_

#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

namespace brackwen::testing {

inline constexpr const char* kTypicalAnswers[] = {
    "1", "0", "9", "0", "177", "15", "1", "Welcome to", "Brackwen", "", "Have a nice day"};
// The numbers come first, then the lines.
inline constexpr size_t kNumberAnswers = 7;

// The first `count` answers, all of them when not given.
inline std::vector<std::string> TypicalAnswers(size_t count = std::size(kTypicalAnswers)) {
  return {std::begin(kTypicalAnswers), std::begin(kTypicalAnswers) + static_cast<std::ptrdiff_t>(count)};
}

}  // namespace brackwen::testing

#endif  // BRACKWEN_TESTS_SUPPORT_TYPICAL_ANSWERS_H_
