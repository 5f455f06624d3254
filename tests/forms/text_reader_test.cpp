// The record's one text reader: a table of texts that are not a record and
// the line and words of each fault, a loose text that is one, and sources
// that end at the first fault however their bytes arrive.
#include "forms/text_reader.h"

#include <gtest/gtest.h>

#include "escaped_record.h"
#include "forms/text_writer.h"

namespace brackwen {
namespace {

using testing::EscapedRecord;

// The rows built with with_line start from a text that reads well, so the fault they expect comes
// from the one change made. Each row checks the line as well as the words. The second part then
// reads the same record in a loose layout and expects the same bytes back.
TEST(TextReaderTest, TextsThatAreNotARecord) {
  Charset utf8("UTF-8");
  const std::string good = RecordToText(EscapedRecord(), utf8);
  // The good text with its line `line` (1-based) replaced.
  auto with_line = [&](int line, const std::string& replacement) {
    std::string text;
    int n = 0;
    // The loop needs good to end in a newline. Without one, find would return npos, end + 1 would
    // wrap to 0 and the copy would start over without end.
    for (size_t at = 0; at < good.size();) {
      const size_t end = good.find('\n', at);
      // n is raised before the comparison, which makes the count 1-based. An empty replacement
      // still gets its newline below, so the lines after it keep their numbers.
      text += ++n == line ? replacement : good.substr(at, end - at);
      text += '\n';
      at = end + 1;
    }
    return text;
  };
  const struct {
    std::string text;
    // 0 stands for a fault that belongs to no single line, such as a missing field, and also goes
    // with a text that is accepted.
    int line;
    // An empty string marks a text that must be accepted, as with the comment after FillChar =
    // 177.
    const char* what;
  } kCases[] = {
      {with_line(7, "DisplayBack = 8"), 7, "DisplayBack: 8 is not 0 to 7"},
      {with_line(1, "BoxFore = -1"), 1, "BoxFore: -1 is not 0 to 15"},
      {with_line(5, "FillChar = 12a"), 5, "FillChar: '12a' is not a whole number"},
      {with_line(5, "FillChar = 99999"), 5, "FillChar: 99999 is not 0 to 255"},
      {with_line(1, "BoxFore = 65536"), 1, "BoxFore: 65536 is not 0 to 15"},
      {with_line(1, "BoxFore = -32769"), 1, "BoxFore: -32769 is not 0 to 15"},
      {with_line(1, "BoxFore = +004294967297"), 1, "BoxFore: 4294967297 is not 0 to 15"},
      {with_line(5, "FillChar = 177 # a comment"), 0, ""},
      {with_line(8, "Line1 = \"a\" x"), 8, "Line1: unexpected text after the closing quote"},
      {with_line(8, "Line1 = \"a\" # note"), 8, "Line1: unexpected text after the closing quote"},
      {with_line(8, "Line1 = \"a"), 8, "Line1: a text goes in double quotes"},
      {with_line(8, "Line1 = \"\xc0\x80\""), 8, "Line1: not valid UTF-8"},
      {with_line(8, "Line1 = \"\xe0\x83\xa9\""), 8, "Line1: not valid UTF-8"},
      {with_line(8, "Line1 = \"\xed\xa0\x80\""), 8, "Line1: not valid UTF-8"},
      {with_line(8, "Line1 = \"\xf4\x90\x80\x80\""), 8, "Line1: not valid UTF-8"},
      {with_line(3, "Boxfore = 9"), 3, "unknown field 'Boxfore' (did you mean BoxFore?)"},
      {with_line(5, "FillChar ="), 5, "FillChar: '' is not a whole number"},
      {with_line(3, "FillFore 9"), 3, "expected Name = value"},
      {with_line(3, "Colour = 9"), 3, "unknown field 'Colour'"},
      {with_line(3, "BoxFore = 9"), 3, "BoxFore is given again; it was given on line 1"},
      {with_line(8, "Line1 = Welcome"), 8, "Line1: a text goes in double quotes"},
      {with_line(8, "Line1 = \"a\"b\""), 8, "Line1: a quote inside the text is written \\\""},
      {with_line(8, "Line1 = \"a\\n\""), 8, "Line1: unknown escape; only \\\", \\\\ and \\xHH are known"},
      {with_line(8, "Line1 = \"a\\x4\""), 8, "Line1: unknown escape; only \\\", \\\\ and \\xHH are known"},
      {with_line(8, "Line1 = \"" + std::string(41, 'x') + "\""), 8, "Line1: more than 40 characters"},
      {with_line(8, "Line1 = \"\xe2\x82\xac\""), 8,
       "Line1: '\xe2\x82\xac' is not a character of code page 437 (a control character is written \\xHH)"},
      {with_line(8, "Line1 = \"\t\""), 8,
       "Line1: '\t' is not a character of code page 437 (a control character is written \\xHH)"},
      {with_line(8, "Line1 = \"\xc3\""), 8, "Line1: not valid UTF-8"},
      {with_line(11, "# Line4 left out"), 0, "missing Line4"},
      {[&] {
         const std::string text = with_line(2, "");
         return text.substr(0, text.find("Line4"));
       }(),
       0, "missing BoxBack, Line4"},
      {"", 0, "empty (no field)"},
      {"# only a comment\n\n", 0, "empty (no field)"},
      {"\xef\xbb\xbf" + with_line(3, "FillFore = x"), 3, "FillFore: 'x' is not a whole number"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    const Result<ConfigRecord, TextFault> read = ParseRecordText(c.text);
    // fault() is asked for only after a failed read. A default TextFault stands in for a good one,
    // so the same two comparisons below serve both outcomes.
    const TextFault fault = read.ok() ? TextFault{} : read.fault();
    EXPECT_EQ(read.ok(), c.what[0] == '\0');
    EXPECT_EQ(fault.line, c.line);
    EXPECT_EQ(fault.what, c.what);
  }
  // Blank lines, comments, blanks around '=', CR line ends and any order are fine.
  std::string loose = "# a comment\r\n\r\n";
  // at is the index of the newline that ends the current line, starting with the last one in the
  // text. The search for the line's start begins at at - 1 so that it doesn't find that same
  // newline again.
  for (size_t at = good.size() - 1; at > 0;) {  // the lines in reverse order
    const size_t start = good.rfind('\n', at - 1);
    const std::string line =
        good.substr(start == std::string::npos ? 0 : start + 1, at - (start == std::string::npos ? 0 : start + 1));
    // The first " = " splits name from value, so one inside a quoted text would stay in the value.
    // BoxFore = 9 becomes "  BoxFore=9 " with a CR before the newline.
    loose += "  " + line.substr(0, line.find(" = ")) + "=" + line.substr(line.find(" = ") + 3) + " \r\n";
    // The first line has no newline before it. Going on would set at to npos, which is still above
    // 0, and the loop would not end.
    if (start == std::string::npos) break;
    at = start;
  }
  const Result<ConfigRecord, TextFault> record = ParseRecordText(loose);
  ASSERT_TRUE(record.ok()) << record.fault().line << ": " << record.fault().what << "\n" << loose;
  EXPECT_EQ(record->ToBytes(), EscapedRecord().ToBytes());
}

// The reader judges bytes as they arrive and stops at the first fault, so
// an endless source is refused after a few bytes, whatever the pieces.
TEST(TextReaderTest, ReadingStopsAtTheFirstFault) {
  // The string is built from a pair of iterators because the record contains NUL bytes, which
  // would cut short a string made from a plain char pointer.
  const std::string record_bytes = [] {
    const auto bytes = EscapedRecord().ToBytes();
    return std::string(bytes.begin(), bytes.end());
  }();
  const struct {
    const char* name;
    std::string input;
    // 0 means that the reader must take the whole input and that the fault comes from Finish. A
    // NUL byte alone does not stop it: the 100 bytes of a short record are all taken, while longer
    // input is refused by byte 174, when it can be told whether it looks like a record. An endless
    // line is refused by byte 4097, one more than a line may hold.
    size_t stops_by;  // the reader says "no more" once this many bytes are fed
    int line;
    std::string what;
  } kCases[] = {
      // 174 zeros are a valid record: every number 0, every text NULs.
      {"zeros", std::string(1 << 20, '\0'), 174, 0,
       "not text (a NUL byte at offset 0); it looks like a record, which --show prints as text"},
      {"a NUL after text", "BoxFore = 1\nBo" + std::string(1 << 20, '\0'), 174, 0,
       "not text (a NUL byte at offset 14)"},
      {"a record's bytes", record_bytes + std::string(1000, 'z'), 174, 0,
       "not text (a NUL byte at offset 1); it looks like a record, which --show prints as text"},
      {"a short record's bytes", record_bytes.substr(0, 100), 0, 0, "not text (a NUL byte at offset 1)"},
      {"an ELF file",
       std::string("\x7f"
                   "ELF\x02\x01\x01\0",
                   8) +
           std::string(1 << 20, 'x'),
       174, 0, "not text (a NUL byte at offset 7)"},
      {"a gzip file", "\x1f\x8b\x08" + std::string(1 << 20, 'x'), 7, 1, "not valid UTF-8"},
      {"an endless line", std::string(1 << 20, 'a'), 4097, 1, "a line longer than 4096 bytes"},
      {"an endless third line", "\n# x\n" + std::string(1 << 20, ' '), 4103, 3, "a line longer than 4096 bytes"},
      {"a line of exactly 4096 bytes", "#" + std::string(4095, 'a') + "\n", 0, 0, "empty (no field)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    for (size_t piece : {size_t{1}, size_t{7}, size_t{65536}}) {
      SCOPED_TRACE(piece);
      // A reader carries its state from one Feed to the next, so each piece size needs a new one.
      TextReader reader;
      // Counts only the pieces the reader accepted, since it grows after Feed has returned true.
      // If the first piece of 65536 bytes is refused, it stays 0.
      size_t fed = 0;
      while (fed < c.input.size() && reader.Feed(std::string_view(c.input).substr(fed, piece))) fed += piece;
      if (c.stops_by) {
        // An upper bound, not an exact count, because the refused piece is left out and larger
        // pieces make the count coarser.
        EXPECT_LE(fed, c.stops_by);
      } else {
        // The last step adds a full piece even when less was left, so the count can pass the end:
        // 100 bytes in pieces of 7 give 105.
        EXPECT_GE(fed, c.input.size());
      }
      // Finish is called both after a refused Feed and after input taken to its end, and must give
      // the same fault for every piece size.
      const Result<ConfigRecord, TextFault> finished = reader.Finish();
      ASSERT_FALSE(finished.ok());
      EXPECT_EQ(finished.fault().line, c.line);
      EXPECT_EQ(finished.fault().what, c.what);
    }
  }
}

}  // namespace
}  // namespace brackwen
