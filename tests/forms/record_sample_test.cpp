// RecordSample: the box, the fill and the lines in their own colours, then
// one label row for each colour field of the table and for nothing else,
// so a field of another kind added to the table never shows as a colour.
#include "forms/record_sample.h"

#include <gtest/gtest.h>

#include <string>

namespace brackwen {
namespace {

ConfigRecord Record() {
  ConfigRecord record;
  record.BoxFore = 9;
  record.BoxBack = 1;
  record.FillFore = 0;
  record.FillBack = 7;
  record.FillChar = 177;
  record.DisplayFore = 8;
  record.DisplayBack = 0;
  record.Line1 = ConfigRecord::MakeLine("Welcome");
  return record;
}

std::string Text(const std::vector<SampleCell>& row) {
  std::string text;
  for (const SampleCell& cell : row) text += static_cast<char>(cell.byte);
  return text;
}

TEST(RecordSampleTest, OneLabelForEachColourFieldInItsColours) {
  const ConfigRecord record = Record();
  const Sample sample = RecordSample(record);
  constexpr size_t kBoxRows = 8;
  size_t colours = 0;
  for (const RecordField& field : kRecordFields) colours += field.IsColour();
  ASSERT_EQ(sample.rows.size(), kBoxRows + colours) << "a label row for each colour field, and only those";
  size_t row = kBoxRows;
  for (const RecordField& field : kRecordFields) {
    if (!field.IsColour()) continue;
    SCOPED_TRACE(std::string(field.name));
    const int colour = record.*field.number;
    const auto& cells = sample.rows[row++];
    const std::string text = Text(cells);
    EXPECT_TRUE(text.starts_with(std::string(field.name) + " ")) << text;
    EXPECT_NE(text.find(" " + std::to_string(colour) + " " + std::string(kColourNames[static_cast<size_t>(colour)])),
              std::string::npos)
        << text;
    for (const SampleCell& cell : cells) {
      EXPECT_EQ(cell.part, SampleCell::Part::kLabel);
      // A foreground in its colour; a background as the cells' own.
      EXPECT_EQ(field.kind == FieldKind::kForeground ? cell.fore : cell.back, colour);
    }
  }
}

TEST(RecordSampleTest, TheBoxTheFillAndTheLinesInTheirColours) {
  const ConfigRecord record = Record();
  const Sample sample = RecordSample(record);
  const SampleCell corner = sample.rows[0][0];
  EXPECT_EQ(corner, (SampleCell{SampleCell::Part::kFrame, 0xc9, 9, 1}));
  const SampleCell fill = sample.rows[1][1];
  EXPECT_EQ(fill, (SampleCell{SampleCell::Part::kFill, 177, 0, 7}));
  // "Welcome" centred on the 46 cells inside the frame, on the second row.
  const std::string line = Text(sample.rows[2]).substr(1, 46);
  const size_t at = line.find("Welcome");
  ASSERT_NE(at, std::string::npos) << line;
  EXPECT_EQ(sample.rows[2][1 + at], (SampleCell{SampleCell::Part::kLine, 'W', 8, 0}));
}

}  // namespace
}  // namespace brackwen
