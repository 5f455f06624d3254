// PSF version 1 (a 4-byte header) and version 2 (a header of its own
// length), held to the one shape the picture draws: 256 glyphs of 8x16.
// A Unicode table after the glyphs is allowed and not read: the glyphs are
// in code page 437's order, which is the PC's.
#include "forms/pc_font.h"

#include <string>

namespace brackwen {
namespace {

// Turns the bytes of a PSF font into a PcFont, and a glyph of that font into 9-pixel rows.
// ParsePcFont picks Version1 or Version2 by the leading bytes; each checks its header, then that
// all 4096 glyph bytes are present, and only then lets Glyphs copy them. A failure carries its
// reason as text. CellRows works on the parsed font alone.
constexpr size_t kGlyphBytes = PcFont::kHeight;  // one byte a row
constexpr size_t kAllGlyphs = PcFont::kGlyphs * kGlyphBytes;

// Goes from the highest byte down, so 00 01 00 00 gives 256. The cast keeps a byte over 0x7f from
// sign-extending into the bits above it. The caller must have checked that four bytes follow `at`.
std::uint32_t Little32(std::string_view bytes, size_t at) {
  std::uint32_t value = 0;
  for (size_t i = 4; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

Status Failed(const std::string& why) { return Status::Failed(why); }

std::string Shape(std::uint32_t width, std::uint32_t height) {
  return "its glyphs are " + std::to_string(width) + "x" + std::to_string(height) + ", not 8x16";
}

std::string Count(std::uint32_t glyphs) { return "it has " + std::to_string(glyphs) + " glyphs, not 256"; }

std::string Short(size_t size, size_t needed) {
  return "cut short: " + std::to_string(size) + " bytes, where its glyphs need " + std::to_string(needed);
}

// Checks no bounds: the caller must have shown that 4096 bytes follow `at`.
PcFont Glyphs(std::string_view psf, size_t at) {
  PcFont font;
  for (size_t glyph = 0; glyph < PcFont::kGlyphs; ++glyph) {
    for (size_t row = 0; row < kGlyphBytes; ++row) {
      font.glyphs[glyph][row] = static_cast<std::uint8_t>(psf[at + glyph * kGlyphBytes + row]);
    }
  }
  return font;
}

// The header is judged before the full length, so a complete 8x14 font of 4 + 256 * 14 = 3588
// bytes is refused for its shape, not as cut short of 4100.
Result<PcFont> Version1(std::string_view psf) {
  constexpr size_t kHeader = 4;
  if (psf.size() < kHeader) return Failed(Short(psf.size(), kHeader + kAllGlyphs));
  const auto mode = static_cast<unsigned char>(psf[2]);
  const auto height = static_cast<unsigned char>(psf[3]);
  if (mode & 0x01) return Failed(Count(512));
  if (height != PcFont::kHeight) return Failed(Shape(8, height));
  if (psf.size() < kHeader + kAllGlyphs) return Failed(Short(psf.size(), kHeader + kAllGlyphs));
  return Glyphs(psf, kHeader);
}

Result<PcFont> Version2(std::string_view psf) {
  constexpr size_t kHeader = 32;
  if (psf.size() < kHeader) return Failed(Short(psf.size(), kHeader + kAllGlyphs));
  const std::uint32_t header = Little32(psf, 8);
  const std::uint32_t glyphs = Little32(psf, 16);
  const std::uint32_t glyph_bytes = Little32(psf, 20);
  const std::uint32_t height = Little32(psf, 24);
  const std::uint32_t width = Little32(psf, 28);
  if (header < kHeader) return Failed("a header of " + std::to_string(header) + " bytes, shorter than its own 32");
  if (width != PcFont::kWidth || height != PcFont::kHeight) return Failed(Shape(width, height));
  // Glyphs steps 16 bytes a glyph, so any other stride would shift every glyph after the first.
  if (glyph_bytes != kGlyphBytes) {
    return Failed("glyphs of " + std::to_string(glyph_bytes) + " bytes, where 8x16 takes 16");
  }
  if (glyphs != PcFont::kGlyphs) return Failed(Count(glyphs));
  // The header's own length is a 32-bit number: compared, never added to.
  if (header > psf.size() || psf.size() - header < kAllGlyphs) {
    return Failed(Short(psf.size(), static_cast<size_t>(header) + kAllGlyphs));
  }
  // The glyphs start where the header says it ends, which may be past byte 32.
  return Glyphs(psf, header);
}

}  // namespace

Result<PcFont> ParsePcFont(std::string_view psf) {
  if (psf.size() > kPcFontLargest) return Failed("larger than 64 KiB");
  if (psf.starts_with("\x36\x04")) return Version1(psf);
  if (psf.starts_with("\x72\xb5\x4a\x86")) return Version2(psf);
  return Failed("not a PSF font");
}

std::array<std::uint16_t, PcFont::kHeight> CellRows(const PcFont& font, unsigned char byte) {
  std::array<std::uint16_t, PcFont::kHeight> rows{};
  if (byte == 0x00 || byte == ' ' || byte == 0xff) return rows;
  const bool line_graphics = byte >= 0xc0 && byte <= 0xdf;
  for (size_t row = 0; row < rows.size(); ++row) {
    const std::uint8_t pixels = font.glyphs[byte][row];
    // The shift moves bit 7 to bit 8 and leaves bit 0 for the ninth column: a row of 0xff becomes
    // 0x1ff for byte 0xc4, but 0x1fe for 'A'.
    rows[row] = static_cast<std::uint16_t>(pixels << 1 | (line_graphics ? pixels & 1 : 0));
  }
  return rows;
}

}  // namespace brackwen
