// CenterText: odd and even padding, blanks only, and texts that fill or
// overflow the width.
#include "text/center_text.h"

#include <gtest/gtest.h>

namespace brackwen {
namespace {

TEST(CenterTextTest, Cases) {
  const struct {
    const char* text;
    std::int16_t width;
    std::string want;
  } kCases[] = {
      {"Color Chart", 80, std::string(34, ' ') + "Color Chart" + std::string(35, ' ')},
      {" ab ", 6, "  ab  "},
      {"abc", 6, " abc  "},  // odd pad: the extra blank on the right
      {"", 5, "     "},
      {"   ", 4, "    "},
      {"  abcdef ", 6, "abcdef"},   // exactly the width once trimmed
      {"abcdefgh", 6, "abcdefgh"},  // longer: whole, not cut
      {"a", 0, "a"},
      {"a", -3, "a"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string("'") + c.text + "' in " + std::to_string(c.width));
    EXPECT_EQ(CenterText(c.text, c.width), c.want);
  }
}

}  // namespace
}  // namespace brackwen
