// ConfigRecord's bytes, held against the golden record written out by
// hand, the --set changes applied to a record, and the tests' own tables
// of the fields held to the record's table.
#include "record/config_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <sstream>

#include "save_fixture.h"
#include "support/dialogue_text.h"
#include "support/golden_record.h"
#include "support/typical_answers.h"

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

// The tables that tests/support writes out by hand, one row a field, and
// what a field added to the record's table finds wanting there first. What
// the compiler can count it counts; the texts are read here.
constexpr size_t kNumberFields = static_cast<size_t>(
    std::count_if(kRecordFields.begin(), kRecordFields.end(), [](const RecordField& f) { return f.number; }));
static_assert(sizeof testing::kGoldenBytes == kRecordSize, "the golden bytes: one record");
static_assert(std::size(testing::kTypicalAnswers) == kRecordFields.size(), "the typical answers: one a field");
static_assert(testing::kNumberAnswers == kNumberFields, "the typical answers: the numbers first");
static_assert(testing::kTypicalNumbers.size() == kNumberFields, "the typical numbers: one a number");
static_assert(std::size(testing::kFieldRanges) == kNumberFields, "the ranges: one a number");

TEST(ConfigRecordTest, TheTestsTablesHoldEveryFieldInOrder) {
  EXPECT_EQ(testing::kFieldPrompts.size(), kRecordFields.size()) << "support/dialogue_text.h: one prompt a field";
  EXPECT_EQ(testing::RecordBytes(testing::kTypicalNumbers, {}).size(), kRecordSize)
      << "support/golden_record.h: RecordBytes, the numbers and the lines of one record";
  for (size_t i = 0; i < std::size(testing::kFieldRanges); ++i) {
    EXPECT_EQ(testing::kFieldRanges[i].name, kRecordFields[i].name) << "support/dialogue_text.h: kFieldRanges";
    EXPECT_EQ(testing::kFieldRanges[i].field, static_cast<int>(i + 1)) << kRecordFields[i].name;
  }
  // The golden record's text, its JSON and its --set arguments name every
  // field once, in the record's order.
  std::vector<std::string> text_names;
  std::istringstream text(testing::kGoldenText);
  for (std::string line; std::getline(text, line);) text_names.push_back(line.substr(0, line.find(" = ")));
  std::vector<std::string> json_names;
  for (size_t at = testing::kGoldenJson.find('"'); at != std::string::npos;) {
    const size_t end = testing::kGoldenJson.find('"', at + 1);
    if (testing::kGoldenJson.compare(end + 1, 1, ":") == 0)
      json_names.push_back(testing::kGoldenJson.substr(at + 1, end - at - 1));
    at = testing::kGoldenJson.find('"', end + 1);
  }
  std::vector<std::string> set_names;
  for (const std::string& pair : testing::GoldenSetArguments()) set_names.push_back(pair.substr(0, pair.find('=')));
  std::vector<std::string> names;
  for (const RecordField& field : kRecordFields) names.emplace_back(field.name);
  EXPECT_EQ(text_names, names) << "support/golden_record.h: kGoldenText";
  EXPECT_EQ(json_names, names) << "support/golden_record.h: kGoldenJson";
  EXPECT_EQ(set_names, names) << "support/golden_record.h: GoldenSetArguments";
}

}  // namespace
}  // namespace brackwen
