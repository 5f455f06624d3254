// The sample's layout: 48 columns by 8 rows of box, then one row a colour
// field.
#include "forms/record_sample.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "text/center_text.h"

namespace brackwen {
namespace {

constexpr size_t kFillWidth = 46;  // the 40 characters of a line and three of fill each side
constexpr int kFillRows = 6;       // the four lines and one row of fill above and below
// The frame in code page 437's double lines: ╔ ═ ╗ ║ ╚ ╝.
constexpr unsigned char kTopLeft = 0xc9, kAcross = 0xcd, kTopRight = 0xbb, kDown = 0xba, kBottomLeft = 0xc8,
                        kBottomRight = 0xbc;
constexpr int kWhite = 15;
constexpr int kGrey = 7;
constexpr int kDarkGrey = 8;

}  // namespace

Sample RecordSample(const ConfigRecord& record) {
  using Part = SampleCell::Part;
  Sample sample;
  const auto cell = [&](Part part, unsigned char byte, int fore, int back) {
    sample.rows.back().push_back({part, byte, fore, back});
  };
  const auto frame = [&](unsigned char byte) { cell(Part::kFrame, byte, record.BoxFore, record.BoxBack); };
  const auto frame_row = [&](unsigned char left, unsigned char right) {
    sample.rows.emplace_back();
    frame(left);
    for (size_t column = 0; column < kFillWidth; ++column) frame(kAcross);
    frame(right);
  };
  const RecordLine* lines[] = {&record.Line1, &record.Line2, &record.Line3, &record.Line4};
  frame_row(kTopLeft, kTopRight);
  for (int row = 0; row < kFillRows; ++row) {
    sample.rows.emplace_back();
    frame(kDown);
    // The line centred on the fill: its cells from the first to the last
    // that is not blank are text, the rest fill.
    std::string centred(kFillWidth, ' ');
    if (row >= 1 && row <= 4) {
      const RecordLine& line = *lines[row - 1];
      centred = CenterText(std::string_view(line.data(), line.size()), kFillWidth);
    }
    const size_t first = centred.find_first_not_of(' ');
    const size_t last = centred.find_last_not_of(' ');
    for (size_t column = 0; column < kFillWidth; ++column) {
      if (first != std::string::npos && column >= first && column <= last) {
        cell(Part::kLine, static_cast<unsigned char>(centred[column]), record.DisplayFore, record.DisplayBack);
      } else {
        cell(Part::kFill, static_cast<unsigned char>(record.FillChar), record.FillFore, record.FillBack);
      }
    }
    frame(kDown);
  }
  frame_row(kBottomLeft, kBottomRight);
  for (const RecordField& field : kRecordFields) {
    if (!field.IsColour()) continue;
    const int colour = record.*field.number;
    const bool fore = field.kind == FieldKind::kForeground;
    const int on = fore ? (colour == 0 || colour == kDarkGrey ? kGrey : 0) : colour;
    const int in = fore ? colour : (colour == kGrey ? 0 : kWhite);
    const std::string_view name = kColourNames[static_cast<size_t>(colour)];
    char text[64];
    std::snprintf(text, sizeof text, "%-11.*s %2d %.*s", static_cast<int>(field.name.size()), field.name.data(), colour,
                  static_cast<int>(name.size()), name.data());
    sample.rows.emplace_back();
    for (const char c : std::string_view(text)) cell(Part::kLabel, static_cast<unsigned char>(c), in, on);
  }
  return sample;
}

}  // namespace brackwen
