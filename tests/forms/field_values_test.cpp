// The range checks of a record read whole: one line a number out of range,
// naming the field and the value.
#include "forms/field_values.h"

#include <gtest/gtest.h>

#include "escaped_record.h"

namespace brackwen {
namespace {

using testing::EscapedRecord;

TEST(FieldValuesTest, ProblemsNameTheFieldAndTheValue) {
  ConfigRecord record = EscapedRecord();
  EXPECT_TRUE(RecordProblems(record).empty());
  record.BoxBack = 8;
  record.FillChar = -3;
  EXPECT_EQ(RecordProblems(record),
            (std::vector<std::string>{"BoxBack is 8, not 0 to 7", "FillChar is -3, not 0 to 255"}));
}

}  // namespace
}  // namespace brackwen
