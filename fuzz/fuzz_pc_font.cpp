// Fuzzes the PC font's reader with any bytes, gzip or not. Invariants: it
// never crashes or takes more than its 64 KiB; a refusal says why; and a
// font taken from plain bytes holds exactly the glyphs at the place its
// header names, each of which makes a cell.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "forms/pc_font.h"
#include "modes/pc_font_file.h"

using namespace brackwen;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Result<PcFont> font = UnpackPcFont(bytes);
  if (!font.ok()) {
    if (font.error().empty()) abort();
    return 0;
  }
  if (!bytes.starts_with("\x1f\x8b")) {
    std::uint32_t header = 4;  // PSF1's; PSF2 names its own, little-endian
    if (bytes.starts_with("\x72\xb5\x4a\x86")) {
      header = 0;
      for (size_t i = 4; i-- > 0;) header = header << 8 | data[8 + i];
    }
    const size_t at = header;
    if (at + 256 * 16 > size) abort();
    if (std::memcmp(font->glyphs.data(), data + at, 256 * 16) != 0) abort();
  }
  for (int byte = 0; byte < 256; ++byte) (void)CellRows(*font, static_cast<unsigned char>(byte));
  return 0;
}
