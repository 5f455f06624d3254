// The --diff lines: one a field that differs, in record order whatever
// changed first, each value as the text shows it in the locale's encoding,
// and every field against no record at all.
#include "forms/diff_lines.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/typical_record.h"

namespace brackwen {
namespace {

// Each variant below starts as a copy of golden, so a case's expected lines come only from the
// fields reassigned here.
TEST(DiffLinesTest, OneLineAFieldThatDiffers) {
  const ConfigRecord golden = testing::TypicalRecord();
  ConfigRecord changed = golden;
  changed.Line4 = ConfigRecord::MakeLine("Goodbye");
  changed.FillChar = 65;
  changed.BoxFore = 3;
  // The emptied line is expected as "", so the blanks that fill a line to its length must not
  // show.
  ConfigRecord emptied = golden;
  emptied.Line2 = ConfigRecord::MakeLine("");
  ConfigRecord accented = golden;
  // Despite its name, this record drops the accent: golden's Line1 holds the byte 0x82, and this
  // one is plain "Welcome".
  accented.Line1 = ConfigRecord::MakeLine("Welcome");
  const Charset utf8("UTF-8");
  // ASCII has no é, so byte 0x82 is expected as the four characters \x82, where UTF-8 gives the
  // bytes c3 a9.
  const Charset ascii("ANSI_X3.4-1968");
  const struct {
    const char* name;
    // With nullopt even zeros and the empty Line3 are listed, as "(none) -> 0" and "(none) ->
    // \"\"".
    std::optional<ConfigRecord> before;
    ConfigRecord after;
    // A reference, so the charsets must be declared before the table and outlive it.
    const Charset& charset;
    // Each line ends in a newline, the last included; equal records give an empty string.
    std::string lines;
  } kCases[] = {
      {"the same record", golden, golden, utf8, ""},
      {"three fields, in record order", golden, changed, utf8,
       "BoxFore: 1 -> 3\n"
       "FillChar: 177 -> 65\n"
       "Line4: \"Have a nice day\" -> \"Goodbye\"\n"},
      {"and back", changed, golden, utf8,
       "BoxFore: 3 -> 1\n"
       "FillChar: 65 -> 177\n"
       "Line4: \"Goodbye\" -> \"Have a nice day\"\n"},
      {"a line emptied", golden, emptied, utf8, "Line2: \"Brackwen\" -> \"\"\n"},
      {"a code page character in UTF-8", golden, accented, utf8, "Line1: \"Welcome to caf\xc3\xa9\" -> \"Welcome\"\n"},
      {"a code page character in ASCII", golden, accented, ascii, "Line1: \"Welcome to caf\\x82\" -> \"Welcome\"\n"},
      {"and back in ASCII", accented, golden, ascii, "Line1: \"Welcome\" -> \"Welcome to caf\\x82\"\n"},
      {"no record before", std::nullopt, golden, utf8,
       "BoxFore: (none) -> 1\n"
       "BoxBack: (none) -> 0\n"
       "FillFore: (none) -> 9\n"
       "FillBack: (none) -> 0\n"
       "FillChar: (none) -> 177\n"
       "DisplayFore: (none) -> 14\n"
       "DisplayBack: (none) -> 1\n"
       "Line1: (none) -> \"Welcome to caf\xc3\xa9\"\n"
       "Line2: (none) -> \"Brackwen\"\n"
       "Line3: (none) -> \"\"\n"
       "Line4: (none) -> \"Have a nice day\"\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DiffLines(c.before, c.after, c.charset), c.lines);
  }
}

}  // namespace
}  // namespace brackwen
