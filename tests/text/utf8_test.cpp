// Strict UTF-8, and Printable, which nothing that reaches a terminal
// unescaped may get past.
#include "text/utf8.h"

#include <gtest/gtest.h>

namespace brackwen {
namespace {

TEST(Utf8Test, OnlyShortestFormsOfRealCharactersAreValid) {
  const struct {
    std::string bytes;
    size_t length;
  } kCases[] = {
      {"a", 1},
      {"\xc3\xa9", 2},
      {"\xe2\x96\x91", 3},
      {"\xf0\x9f\x98\x80", 4},
      {"\xc0\x80", 0},
      {"\xe0\x83\xa9", 0},
      {"\xed\xa0\x80", 0},      // overlongs, a surrogate
      {"\xf4\x90\x80\x80", 0},  // above U+10FFFF
      {"\xff", 0},
      {"\x80", 0},
      {"\xc3", 0},
      {"\xe2\x96", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(Printable(c.bytes));
    char32_t code = 0;
    EXPECT_EQ(DecodeUtf8(c.bytes, &code), c.length);
  }
}

// What XML 1.0 cannot hold is escaped as well, since the picture's title
// is written through Printable too: U+FFFE and U+FFFF, the noncharacters
// U+FDD0..U+FDEF; their neighbours, and the other planes' last two, pass
// or not as the rule says.
TEST(Utf8Test, PrintableEscapesEverythingThatActsOnATerminal) {
  const struct {
    std::string in;
    const char* out;
  } kCases[] = {
      {"Bo\x1b[2JxFore", "Bo\\x1b[2JxFore"},
      {"a\rb\tc\x7f", "a\\x0db\\x09c\\x7f"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"csi \xc2\x9b"
       "2J",
       "csi \\xc2\\x9b2J"},
      {"bad \xff \xc0\x80", "bad \\xff \\xc0\\x80"},
      {"caf\xc3\xa9 \xe2\x96\x92", "caf\xc3\xa9 \xe2\x96\x92"},
      {"x\xef\xbf\xbe.cnf", "x\\xef\\xbf\\xbe.cnf"},
      {"x\xef\xbf\xbf.cnf", "x\\xef\\xbf\\xbf.cnf"},
      {"\xef\xb7\x90 \xef\xb7\xaf", "\\xef\\xb7\\x90 \\xef\\xb7\\xaf"},                      // U+FDD0, U+FDEF
      {"\xef\xb7\x8f \xef\xb7\xb0 \xef\xbf\xbd", "\xef\xb7\x8f \xef\xb7\xb0 \xef\xbf\xbd"},  // U+FDCF, U+FDF0, U+FFFD
      {"\xf0\x9f\xbf\xbe", "\\xf0\\x9f\\xbf\\xbe"},                                          // U+1FFFE
      {"\xf0\x9f\xbf\xbd", "\xf0\x9f\xbf\xbd"},                                              // U+1FFFD
  };
  for (const auto& c : kCases) EXPECT_EQ(Printable(c.in), c.out);
}

}  // namespace
}  // namespace brackwen
