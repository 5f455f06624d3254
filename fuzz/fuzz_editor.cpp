// Fuzzes the key decoder with the line editor behind it. Invariants: the
// entry never outgrows its limit, holds no control character, and never
// touches a cell outside its own stretch of the row.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/key_decoder.h"
#include "console/line_editor.h"
#include "console/screen.h"
#include "text/charset.h"

using namespace brackwen;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static Charset charset("UTF-8");
  const size_t limit = data[0] % 50;
  const bool utf8 = data[1] & 1;
  Screen screen;
  screen.MoveCursor(7, 36);
  screen.Write("#");
  screen.MoveCursor(7, 36);
  const Screen before = screen;
  const int first = 36;
  LineEditor editor(screen, std::min<size_t>(limit, 80 - first + 1));

  KeyDecoder decoder;
  decoder.set_utf8(utf8);
  std::vector<Key> keys;
  KeyDecoder::Time now{};
  for (size_t i = 2; i < size; ++i) {
    if (data[i] == 0xff && decoder.Pending()) {
      now += 2 * KeyDecoder::kWait;  // a pause in which the wait runs out
      decoder.Timeout(now, keys);
      continue;
    }
    decoder.Feed(std::string(1, static_cast<char>(data[i])), now, keys);
  }
  for (const Key& key : keys) {
    unsigned char character = 0;
    if (key.code == KeyCode::kChar) {
      if (key.text.empty()) abort();
      const auto converted = charset.ToRecord(key.text);
      if (!converted) continue;
      character = *converted;
    }
    editor.Feed(key.code, character);
    if (editor.text().size() > limit || editor.cursor() > editor.text().size()) abort();
    for (char c : editor.text()) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte == 0x7f) abort();
    }
  }
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const bool entry = row == 7 && column >= first && column < first + static_cast<int>(limit);
      if (!entry && screen.At(row, column) != before.At(row, column)) abort();
    }
  }
  return 0;
}
