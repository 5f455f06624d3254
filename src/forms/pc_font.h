// The PC's 8x16 text-mode font of code page 437, parsed from the bytes of a
// PSF file (the Linux console's font format, version 1 or 2), and each
// glyph as the PC's 9-pixel-wide text cell shows it. Pure: the file is read
// and unpacked above, where files are.
#ifndef BRACKWEN_FORMS_PC_FONT_H_
#define BRACKWEN_FORMS_PC_FONT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/status.h"

namespace brackwen {

// 256 glyphs of 8x16 and a Unicode table fit many times over; anything
// larger, packed or not, is no such font.
inline constexpr size_t kPcFontLargest = size_t{64} * 1024;

struct PcFont {
  static constexpr int kGlyphs = 256;
  static constexpr int kWidth = 8;
  static constexpr int kHeight = 16;
  // Glyph b is byte b of code page 437: its rows from the top, bit 7 of a
  // row its leftmost pixel.
  std::array<std::array<std::uint8_t, kHeight>, kGlyphs> glyphs{};
};

// The font that `psf` holds (unpacked), or why not, as the reason alone:
// "its glyphs are 8x14, not 8x16".
Result<PcFont> ParsePcFont(std::string_view psf);

// A cell's rows as the PC draws them, 9 pixels wide: bit 8 of a row the
// leftmost pixel. The ninth column repeats the eighth for 0xC0-0xDF, so
// that box lines and blocks join, and is blank for every other byte; 0x00,
// the blank and 0xFF show nothing.
inline constexpr int kCellWidth = 9;
std::array<std::uint16_t, PcFont::kHeight> CellRows(const PcFont& font, unsigned char byte);

}  // namespace brackwen

#endif  // BRACKWEN_FORMS_PC_FONT_H_
