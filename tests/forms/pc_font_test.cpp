// The PC font's parser on small fonts made here, PSF1 and PSF2: the one
// shape it takes (256 glyphs of 8x16), each other one refused with its
// reason, and the cell that the PC's text mode makes of a glyph.
#include "forms/pc_font.h"

#include <gtest/gtest.h>

#include <string>

namespace brackwen {
namespace {

// Glyph g's row r is g ^ r, so that every glyph differs and its rows say
// where they came from.
std::string Glyphs(int count = 256, int height = 16) {
  std::string glyphs;
  for (int g = 0; g < count; ++g) {
    for (int r = 0; r < height; ++r) glyphs += static_cast<char>((g ^ r) & 0xff);
  }
  return glyphs;
}

std::string Psf1(int mode, int height, const std::string& glyphs) {
  return std::string("\x36\x04") + static_cast<char>(mode) + static_cast<char>(height) + glyphs;
}

std::string Little32(unsigned value) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
  return bytes;
}

// A PSF2 header: header size, glyphs, bytes a glyph, height, width; then
// blanks up to the header's size, unless `padded` is false.
std::string Psf2(unsigned header, unsigned count, unsigned size, unsigned height, unsigned width, bool padded = true) {
  std::string psf = "\x72\xb5\x4a\x86" + Little32(0) + Little32(header) + Little32(0) + Little32(count) +
                    Little32(size) + Little32(height) + Little32(width);
  return psf + std::string(padded && header > 32 ? header - 32 : 0, '\0');
}

TEST(PcFontTest, TakesOnly256GlyphsOf8x16) {
  const std::string unicode_table(1024, '\xff');  // after the glyphs, not read
  const struct {
    const char* name;
    std::string psf;
    const char* why;  // nullptr: taken
  } kCases[] = {
      {"PSF1", Psf1(0, 16, Glyphs()), nullptr},
      {"PSF1 with its Unicode table", Psf1(2, 16, Glyphs()) + unicode_table, nullptr},
      {"PSF2", Psf2(32, 256, 16, 16, 8) + Glyphs(), nullptr},
      {"PSF2 with a longer header", Psf2(40, 256, 16, 16, 8) + Glyphs() + unicode_table, nullptr},
      {"PSF1 of 512 glyphs", Psf1(1, 16, Glyphs(512)), "it has 512 glyphs, not 256"},
      {"PSF1 of 8x14", Psf1(0, 14, Glyphs(256, 14)), "its glyphs are 8x14, not 8x16"},
      {"PSF2 of 512 glyphs", Psf2(32, 512, 16, 16, 8) + Glyphs(512), "it has 512 glyphs, not 256"},
      {"PSF2 of 8x14", Psf2(32, 256, 14, 14, 8) + Glyphs(256, 14), "its glyphs are 8x14, not 8x16"},
      {"PSF2 of 9x16", Psf2(32, 256, 32, 16, 9) + Glyphs(512), "its glyphs are 9x16, not 8x16"},
      {"PSF2 whose glyphs' size is not 8x16's", Psf2(32, 256, 17, 16, 8) + Glyphs(272),
       "glyphs of 17 bytes, where 8x16 takes 16"},
      {"PSF2 whose header is shorter than a header", Psf2(8, 256, 16, 16, 8) + Glyphs(),
       "a header of 8 bytes, shorter than its own 32"},
      {"PSF2 whose header runs past the end", Psf2(0xfffffff0u, 256, 16, 16, 8, false) + Glyphs(),
       "cut short: 4128 bytes, where its glyphs need 4294971376"},
      {"PSF1 cut short", Psf1(0, 16, Glyphs().substr(0, 4000)), "cut short: 4004 bytes, where its glyphs need 4100"},
      {"PSF1 header alone, cut", "\x36\x04", "cut short: 2 bytes, where its glyphs need 4100"},
      {"PSF2 cut short", Psf2(32, 256, 16, 16, 8) + Glyphs().substr(0, 100),
       "cut short: 132 bytes, where its glyphs need 4128"},
      {"PSF2 header, cut", Psf2(32, 256, 16, 16, 8).substr(0, 20), "cut short: 20 bytes, where its glyphs need 4128"},
      {"nothing", "", "not a PSF font"},
      {"a PNG", "\x89PNG\r\n\x1a\n", "not a PSF font"},
      {"over 64 KiB", Psf1(0, 16, Glyphs()) + std::string(64 * 1024, '\xff'), "larger than 64 KiB"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Result<PcFont> font = ParsePcFont(c.psf);
    if (!c.why) {
      ASSERT_TRUE(font.ok()) << font.error();
      for (int g : {0, 1, 0xb1, 0xff}) {
        for (int r : {0, 15}) EXPECT_EQ(font->glyphs[static_cast<size_t>(g)][static_cast<size_t>(r)], (g ^ r) & 0xff);
      }
    } else {
      ASSERT_FALSE(font.ok());
      EXPECT_EQ(font.error(), c.why);
    }
  }
}

// The ninth column repeats the eighth for the line graphics 0xC0-0xDF
// alone, so that box lines and blocks join and nothing else spreads; 0x00,
// the blank and 0xFF show nothing whatever the font holds.
TEST(PcFontTest, TheCellOfTheTextMode) {
  PcFont font;
  for (auto& glyph : font.glyphs) glyph.fill(0x81);  // the first and the eighth column
  const struct {
    unsigned char byte;
    std::uint16_t row;
  } kCases[] = {
      {0xbf, 0x102}, {0xc0, 0x103}, {0xcd, 0x103}, {0xdb, 0x103}, {0xdf, 0x103}, {0xe0, 0x102},
      {0xb1, 0x102}, {0x01, 0x102}, {0x7f, 0x102}, {0x00, 0},     {0x20, 0},     {0xff, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.byte);
    for (const std::uint16_t row : CellRows(font, c.byte)) EXPECT_EQ(row, c.row);
  }
  font.glyphs[0xc4].fill(0x80);  // a left column alone: no ninth
  EXPECT_EQ(CellRows(font, 0xc4)[0], 0x100);
}

}  // namespace
}  // namespace brackwen
