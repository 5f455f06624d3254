// Charset: code page 437 against UTF-8, the C locale and single-byte
// encodings, the table held whole against the system's own converter, and
// the locale's codeset found in the order setlocale reads the variables.
#include "text/charset.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdlib>

namespace brackwen {
namespace {

// Each byte of the upper half as glibc's IBM437 converter gives it.
TEST(CharsetTest, TheCodePageTableAgreesWithTheSystemConverter) {
  const Charset charset("UTF-8");
  iconv_t cd = iconv_open("UTF-8", "IBM437");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  for (int byte = 0x20; byte <= 0xff; ++byte) {
    if (byte == 0x7f) continue;
    SCOPED_TRACE(byte);
    char in = static_cast<char>(byte);
    char out[8];
    char* in_ptr = &in;
    char* out_ptr = out;
    size_t in_left = 1;
    size_t out_left = sizeof out;
    ASSERT_NE(iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left), static_cast<size_t>(-1));
    const std::string expected(out, static_cast<size_t>(out_ptr - out));
    EXPECT_EQ(charset.ToTerminal(static_cast<unsigned char>(byte)), expected);
    EXPECT_EQ(charset.ToRecord(expected), byte);
  }
  iconv_close(cd);
}

TEST(CharsetTest, TypedAndShownInEachEncoding) {
  const struct {
    const char* codeset;
    std::string typed;
    int byte;  // -1: refused
    const char* shown;
  } kCases[] = {
      {"UTF-8", "a", 'a', "a"},
      {"UTF-8", "\xc3\xa9", 0x82, "\xc3\xa9"},
      {"UTF-8", "\xe2\x96\x88", 219, "\xe2\x96\x88"},
      {"UTF-8", "\xe2\x82\xac", -1, nullptr},  // the euro sign is not in the code page
      {"UTF-8", "\x7f", -1, nullptr},
      {"UTF-8", "\x1b", -1, nullptr},
      // The C locale: a byte is a character; a control is shown as '?'.
      {"ANSI_X3.4-1968", "z", 'z', "z"},
      {"ANSI_X3.4-1968", "\xb1", 0xb1, "\xb1"},
      {"ANSI_X3.4-1968", "\xff", 0xff, "\xff"},
      {"ANSI_X3.4-1968", "\xc3\xa9", -1, nullptr},  // UTF-8 where none is known: refused whole
      {"ISO-8859-1", "\xe9", 0x82, "\xe9"},
      {"ISO-8859-1", "\xa4", -1, nullptr},  // the currency sign is not in the code page
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.codeset) + " " + c.typed);
    const Charset charset(c.codeset);
    EXPECT_EQ(charset.IsUtf8(), std::string(c.codeset) == "UTF-8");
    if (c.byte < 0) {
      EXPECT_EQ(charset.ToRecord(c.typed), std::nullopt);
    } else {
      EXPECT_EQ(charset.ToRecord(c.typed), c.byte);
      EXPECT_EQ(charset.ToTerminal(static_cast<unsigned char>(c.byte)), c.shown);
    }
  }
  // No control byte reaches a terminal raw, in any encoding; in the C
  // locale the record's 0x80-0x9f would be C1 controls too.
  for (const char* codeset : {"UTF-8", "ANSI_X3.4-1968", "ISO-8859-1"}) {
    const Charset charset(codeset);
    const bool ascii = std::string(codeset) == "ANSI_X3.4-1968";
    for (int byte : {0x00, 0x07, 0x1b, 0x7f, 0x80, 0x9b, 0x9f}) {
      if (byte >= 0x80 && !ascii) continue;  // Ç, ¢ ... characters there
      SCOPED_TRACE(std::string(codeset) + " " + std::to_string(byte));
      EXPECT_EQ(charset.ToTerminal(static_cast<unsigned char>(byte)), "?");
    }
  }
}

// LC_ALL, then LC_CTYPE, then LANG, the first one set and not empty; a
// modifier after the codeset does not hide it.
TEST(CharsetTest, TheLocaleIsReadInSetlocalesOrder) {
  const struct {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    bool utf8;
  } kCases[] = {
      {"C", "C.UTF-8", "C.UTF-8", false},
      {"C.UTF-8", "C", "C", true},
      {"", "C.UTF-8", "C", true},
      {nullptr, "POSIX", "C.UTF-8", false},
      {nullptr, nullptr, "en_US.UTF-8", true},
      {nullptr, nullptr, "C.UTF-8@euro", true},
      {nullptr, "", "", false},
      {nullptr, nullptr, nullptr, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.lc_all ? c.lc_all : "-") + " " + (c.lc_ctype ? c.lc_ctype : "-") + " " +
                 (c.lang ? c.lang : "-"));
    auto set = [](const char* name, const char* value) {
      if (value) {
        setenv(name, value, 1);
      } else {
        unsetenv(name);
      }
    };
    set("LC_ALL", c.lc_all);
    set("LC_CTYPE", c.lc_ctype);
    set("LANG", c.lang);
    EXPECT_EQ(Charset::FromLocale().IsUtf8(), c.utf8);
  }
  unsetenv("LC_ALL");
  unsetenv("LC_CTYPE");
  unsetenv("LANG");
}

}  // namespace
}  // namespace brackwen
