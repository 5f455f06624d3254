// The record as text: its shown form in a UTF-8 and a C locale, and the
// text of random records read back to the same bytes.
#include "forms/text_writer.h"

#include <gtest/gtest.h>

#include <random>

#include "escaped_record.h"
#include "forms/text_reader.h"
#include "support/golden_record.h"

namespace brackwen {
namespace {

using testing::EscapedRecord;

TEST(TextWriterTest, ShownForm) {
  // The typical record's seven numbers, as the golden text has them.
  const std::string kFields = testing::kGoldenText.substr(0, testing::kGoldenText.find("Line1"));
  Charset utf8("UTF-8");
  // In UTF-8 the fill character's glyph follows as a comment.
  std::string utf8_fields = kFields;
  utf8_fields.replace(utf8_fields.find("177") + 3, 0, "  # \xe2\x96\x92");
  EXPECT_EQ(RecordToText(EscapedRecord(), utf8), utf8_fields +
                                                     "Line1 = \"Welcome to \\\"caf\xc3\xa9\\\" \\\\ \\x01\"\n"
                                                     "Line2 = \"Brackwen\"\n"
                                                     "Line3 = \"\"\n"
                                                     "Line4 = \"  Have a nice day\"\n");
  Charset ascii("ANSI_X3.4-1968");
  const std::string shown = RecordToText(EscapedRecord(), ascii);
  EXPECT_EQ(shown.substr(kFields.size(), shown.find('\n', kFields.size()) + 1 - kFields.size()),
            "Line1 = \"Welcome to \\\"caf\\x82\\\" \\\\ \\x01\"\n");
}

// Every valid record, shown in either locale, loads back to the same bytes.
TEST(TextWriterTest, ShowThenLoadGivesTheSameBytes) {
  Charset utf8("UTF-8");
  Charset ascii("ANSI_X3.4-1968");
  std::mt19937 random(7);
  for (int i = 0; i < 400; ++i) {
    const ConfigRecord record = testing::RandomRecord(random);
    for (Charset* charset : {&utf8, &ascii}) {
      const std::string text = RecordToText(record, *charset);
      SCOPED_TRACE(text);
      const Result<ConfigRecord, TextFault> back = ParseRecordText(text);
      ASSERT_TRUE(back.ok()) << back.fault().line << ": " << back.fault().what;
      EXPECT_EQ(back->ToBytes(), record.ToBytes());
    }
  }
}

}  // namespace
}  // namespace brackwen
