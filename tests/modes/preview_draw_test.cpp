// The preview's drawing as a pure function, its bytes read by a terminal
// emulator: every colour lands where the design's table says (the PC
// palette to the terminal's order: 1 -> 4, 4 -> 1, 3 -> 6, 6 -> 3), and an
// attribute is sent only where it changes.
#include <gtest/gtest.h>

#include "modes/preview.h"
#include "support/emulator.h"
#include "support/typical_record.h"

namespace brackwen {
namespace {

// The design's table, written out: PC colour to ANSI colour.
constexpr int kAnsiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); !what.empty() && at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

ConfigRecord Sample(int box_fore, int box_back, int fill_fore, int fill_back) {
  ConfigRecord record = testing::TypicalRecord();
  record.BoxFore = static_cast<std::int16_t>(box_fore);
  record.BoxBack = static_cast<std::int16_t>(box_back);
  record.FillFore = static_cast<std::int16_t>(fill_fore);
  record.FillBack = static_cast<std::int16_t>(fill_back);
  record.Line1 = ConfigRecord::MakeLine("Welcome");
  record.Line2 = record.Line3 = record.Line4 = ConfigRecord::MakeLine("");
  return record;
}

TEST(PreviewDrawTest, ColoursFollowTheDesignsTable) {
  const Charset utf8("UTF-8");
  for (const char* term : {"xterm-256color", "xterm"}) {
    const Result<Terminfo> caps = Terminfo::Load(term);
    ASSERT_TRUE(caps.ok()) << caps.error();
    const bool sixteen = caps->colors() >= 16;
    for (int fore = 0; fore < 16; ++fore) {
      for (int back = 0; back < 8; ++back) {
        SCOPED_TRACE(std::string(term) + " " + std::to_string(fore) + " on " + std::to_string(back));
        const std::string out = DrawPreview(Sample(fore, back, 15 - fore, 7 - back), *caps, utf8);
        testing::Emulator emulator(16, 80);
        // As the terminal's output processing (ONLCR) turns each newline.
        std::string onlcr;
        for (const char c : out) onlcr += c == '\n' ? std::string("\r\n") : std::string(1, c);
        emulator.Write(onlcr);
        const testing::Emulator::Cell frame = emulator.At(1, 1);
        const bool light = fore >= 8;
        EXPECT_EQ(frame.fore, kAnsiOf[fore & 7] + (light && sixteen ? 8 : 0));
        EXPECT_EQ(frame.bold, light && !sixteen);
        EXPECT_EQ(frame.back, kAnsiOf[back]);
        const testing::Emulator::Cell fill = emulator.At(2, 2);
        EXPECT_EQ(fill.back, kAnsiOf[7 - back]);
        EXPECT_EQ(fill.character, U'\u2592');
        // Where no bold must end, the only resets are the rows' own ends:
        // 14 rows, 14 resets, and no run of cells starts with one.
        if (sixteen) {
          EXPECT_EQ(Count(out, (*caps)[Terminfo::kSgr0]), 14u);
        }
      }
    }
  }
}

}  // namespace
}  // namespace brackwen
