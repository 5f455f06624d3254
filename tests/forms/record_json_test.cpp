// The record as JSON: random records read back to the same bytes, their
// numbers as the text shows them.
#include "forms/record_json.h"

#include <gtest/gtest.h>

#include <random>

#include "escaped_record.h"
#include "forms/text_writer.h"

namespace brackwen {
namespace {

// Every valid record, shown as JSON, loads back to the same bytes; the JSON
// and the text agree on every number. The same records as the text's test.
TEST(RecordJsonTest, ShowThenLoadGivesTheSameBytes) {
  Charset utf8("UTF-8");
  std::mt19937 random(7);
  for (int i = 0; i < 400; ++i) {
    const ConfigRecord record = testing::RandomRecord(random);
    const std::string json = RecordToJson(record);
    SCOPED_TRACE(json);
    const Result<ConfigRecord, TextFault> back = ParseRecordJson(json);
    ASSERT_TRUE(back.ok()) << back.fault().what;
    EXPECT_EQ(back->ToBytes(), record.ToBytes());
    for (const RecordField& field : kRecordFields) {
      if (field.number) {
        EXPECT_EQ(FieldJson(record, field), FieldValue(record, field, utf8));
      }
    }
  }
}

}  // namespace
}  // namespace brackwen
