// Charset: code page 437 against UTF-8 and single-byte encodings.
#include "text/charset.h"

#include <gtest/gtest.h>

namespace brackwen {
namespace {

TEST(CharsetTest, Utf8TerminalMapsCodePageBothWays) {
  // This is the codeset name glibc reports for the C locale...
  Charset charset("UTF-8");
  // Each pair is checked in both directions, so the table may hold only one spelling per byte:
  // 0xc3 0xa9 gives 0x82, and 0x82 must give back those same two bytes.
  const struct {
    const char* typed;
    int byte;
  } kCases[] = {{"a", 'a'}, {"\xc3\xa9", 0x82}, {"\xe2\x96\x91", 176}, {"\xe2\x96\x88", 219}, {"\xc3\x87", 0x80}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(charset.ToRecord(c.typed), c.byte);
    EXPECT_EQ(charset.ToTerminal(static_cast<unsigned char>(c.byte)), c.typed);
  }
  EXPECT_TRUE(charset.IsUtf8());
}

TEST(CharsetTest, CharactersTheCodePageLacksAreRefused) {
  Charset charset("UTF-8");
  for (const char* typed : {"\xe2\x82\xac", "\xc5\x93", "\x7f", "\x1b"}) {  // euro, oe, DEL, ESC
    SCOPED_TRACE(typed);
    EXPECT_EQ(charset.ToRecord(typed), std::nullopt);
  }
}

TEST(CharsetTest, CLocaleTakesAsciiOnly) {
  // glibc reports this codeset name for the C locale. Byte 0x82 has no ASCII form, so the terminal
  // gets a question mark in its place.
  Charset charset("ANSI_X3.4-1968");
  EXPECT_EQ(charset.ToRecord("z"), 'z');
  EXPECT_EQ(charset.ToRecord("\xe9"), std::nullopt);
  EXPECT_EQ(charset.ToTerminal(0x82), "?");
  EXPECT_FALSE(charset.IsUtf8());
}

TEST(CharsetTest, SingleByteLocale) {
  Charset charset("ISO-8859-1");
  // The result is the code page's number, not the locale's: 0xe9 becomes 0x82.
  EXPECT_EQ(charset.ToRecord("\xe9"), 0x82);
  EXPECT_EQ(charset.ToTerminal(0x82), "\xe9");
  EXPECT_EQ(charset.ToRecord("\xa4"), std::nullopt);  // the currency sign is not in the code page
}

TEST(CharsetTest, ControlsAreNeverSentRaw) {
  Charset charset("UTF-8");
  for (int byte : {0x00, 0x07, 0x1b, 0x7f}) EXPECT_EQ(charset.ToTerminal(static_cast<unsigned char>(byte)), "?");
}

}  // namespace
}  // namespace brackwen
