// Padded: one screen row's expected text, filled with blanks to its width.
#ifndef BRACKWEN_TESTS_SUPPORT_PADDED_H_
#define BRACKWEN_TESTS_SUPPORT_PADDED_H_

#include <string>

namespace brackwen::testing {

inline std::string Padded(const std::string& text, size_t width = 80) {
  std::string out = text;
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

}  // namespace brackwen::testing

#endif  // BRACKWEN_TESTS_SUPPORT_PADDED_H_
