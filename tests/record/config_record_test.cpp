// ConfigRecord's bytes, held against the golden record written out by
// hand, and the --set changes applied to a record.
#include "record/config_record.h"

#include <gtest/gtest.h>

#include "save_fixture.h"
#include "support/golden_record.h"

namespace brackwen {
namespace {

using testing::GoldenRecord;
using testing::Sample;
using testing::SampleBytes;

std::string AsString(const std::array<unsigned char, kRecordSize>& bytes) { return {bytes.begin(), bytes.end()}; }

// The golden record's fields, set one by one.
ConfigRecord Golden() {
  ConfigRecord record;
  record.BoxFore = 1;
  record.BoxBack = 0;
  record.FillFore = 9;
  record.FillBack = 0;
  record.FillChar = 177;
  record.DisplayFore = 14;
  record.DisplayBack = 1;
  record.Line1 = ConfigRecord::MakeLine("Welcome to caf\x82");
  record.Line2 = ConfigRecord::MakeLine("Brackwen");
  record.Line3 = ConfigRecord::MakeLine("");
  record.Line4 = ConfigRecord::MakeLine("Have a nice day");
  return record;
}

// Both ways against the literal bytes, and the helper that builds the
// other tests' records against them too.
TEST(ConfigRecordTest, TheGoldenRecordIsTheLayoutTable) {
  EXPECT_EQ(AsString(Golden().ToBytes()), GoldenRecord());
  const std::string golden = GoldenRecord();
  const ConfigRecord read = ConfigRecord::FromBytes(reinterpret_cast<const unsigned char*>(golden.data()));
  for (const RecordField& field : kRecordFields) {
    SCOPED_TRACE(field.name);
    if (field.number) {
      EXPECT_EQ(read.*field.number, Golden().*field.number);
    } else {
      EXPECT_EQ(read.*field.line, Golden().*field.line);
    }
  }
  EXPECT_EQ(testing::RecordBytes(testing::kTypicalNumbers, {"Welcome to caf\x82", "Brackwen", "", "Have a nice day"}),
            golden);
}

TEST(ConfigRecordTest, BytesFollowTheFileLayout) {
  const auto bytes = Sample().ToBytes();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), SampleBytes());
}

TEST(ConfigRecordTest, NumbersAreLittleEndianSixteenBit) {
  const struct {
    std::int16_t value;
    unsigned char low, high;
  } kCases[] = {{0, 0x00, 0x00}, {255, 0xff, 0x00}, {256, 0x00, 0x01}, {-1, 0xff, 0xff}, {-32768, 0x00, 0x80}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    ConfigRecord record;
    record.FillChar = c.value;
    const auto bytes = record.ToBytes();
    EXPECT_EQ(bytes[8], c.low);
    EXPECT_EQ(bytes[9], c.high);
  }
}

// A change names some fields; the rest keep the record's own values.
TEST(ConfigRecordTest, ChangesTouchOnlyTheFieldsGiven) {
  FieldChanges changes;
  EXPECT_FALSE(changes.Any());
  EXPECT_EQ(AsString(changes.AppliedTo(Golden()).ToBytes()), GoldenRecord());

  changes.values.FillChar = 42;
  changes.values.Line3 = ConfigRecord::MakeLine("third");
  changes.values.BoxFore = 7;  // not given: never applied
  changes.given[4] = true;     // FillChar
  changes.given[9] = true;     // Line3
  EXPECT_TRUE(changes.Any());
  EXPECT_FALSE(changes.All());
  std::string expected = GoldenRecord();
  expected[8] = 42;
  expected.replace(94, 40, testing::Padded("third", 40));
  EXPECT_EQ(AsString(changes.AppliedTo(Golden()).ToBytes()), expected);

  changes.given.fill(true);
  EXPECT_TRUE(changes.All());
  EXPECT_EQ(AsString(changes.AppliedTo(Golden()).ToBytes()), AsString(changes.values.ToBytes()));
}

}  // namespace
}  // namespace brackwen
