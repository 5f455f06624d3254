// The renderer's proof, shared by its property test and its fuzzer: random
// edits to a Screen, each frame's bytes fed to a real terminal emulator,
// and the emulator's rows and cursor compared with the Screen.
#ifndef BRACKWEN_TESTS_SUPPORT_RENDERER_CHECK_H_
#define BRACKWEN_TESTS_SUPPORT_RENDERER_CHECK_H_

#include <algorithm>
#include <string>

#include "console/screen.h"
#include "support/emulator.h"
#include "terminal/renderer.h"
#include "text/charset.h"

namespace brackwen::testing {

// A cell's character: printable ASCII or a code page byte from 0x80.
inline unsigned char CellByte(unsigned n) {
  n %= 0x5f + 0x80;
  return static_cast<unsigned char>(n < 0x5f ? 0x20 + n : 0x80 + (n - 0x5f));
}

// One change to the screen, of a kind and at a place that three numbers choose.
inline void Edit(Screen& screen, unsigned kind, unsigned a, unsigned b) {
  const int row = static_cast<int>(a % kRows) + 1;
  const int column = static_cast<int>(b % kColumns) + 1;
  switch (kind % 8) {
    case 0:  // one cell
      screen.Set(row, column, CellByte(a / kRows + b));
      break;
    case 1: {  // a short run of text
      screen.MoveCursor(row, column);
      std::string text;
      for (unsigned i = 0; i < b % 12 + 1; ++i) text += static_cast<char>(CellByte(a * 7 + i * 13));
      screen.Write(text.substr(0, static_cast<size_t>(kColumns - column + 1)));
      break;
    }
    case 2:  // a row blanked
      screen.SetWindow(row, row);
      screen.ClearWindow();
      screen.SetWindow(1, kRows);
      break;
    case 3:  // a row filled to column 80; the cursor waits past its end
      screen.MoveCursor(row, 1);
      screen.Write(std::string(kColumns, static_cast<char>(CellByte(b))));
      return;
    case 4: {  // a window scrolled by one row
      const int bottom = std::min(kRows, row + static_cast<int>(b % 6));
      screen.SetWindow(row, bottom);
      screen.MoveCursor(bottom, 1);
      screen.LineEnd();
      screen.SetWindow(1, kRows);
      break;
    }
    case 5:  // the rest of a row blanked
      for (int c = column; c <= kColumns; ++c) screen.Set(row, c, ' ');
      break;
    case 6:  // a cell blanked
      screen.Set(row, column, ' ');
      break;
    default:
      break;
  }
  screen.MoveCursor(static_cast<int>((a + b) % kRows) + 1, static_cast<int>((a * 3 + b) % kColumns) + 1);
}

// Renders `wanted` into the emulator and says how what it shows differs,
// or nothing when it shows `wanted` exactly, the cursor included.
inline std::string RenderAndCompare(Renderer& renderer, Emulator& emulator, const Charset& charset,
                                    const Screen& wanted) {
  emulator.Write(renderer.Frame(wanted));
  for (int row = 1; row <= kRows; ++row) {
    std::string expected;
    for (int column = 1; column <= kColumns; ++column) expected += charset.ToTerminal(wanted.At(row, column));
    const std::string shown = emulator.Row(row);
    if (shown != expected) return "row " + std::to_string(row) + " shows\n[" + shown + "]\nnot\n[" + expected + "]";
  }
  const int row = wanted.cursor_row();
  const int column = std::min(wanted.cursor_column(), kColumns);
  if (emulator.CursorRow() != row || emulator.CursorColumn() != column) {
    return "cursor at " + std::to_string(emulator.CursorRow()) + "," + std::to_string(emulator.CursorColumn()) +
           ", not " + std::to_string(row) + "," + std::to_string(column);
  }
  return {};
}

}  // namespace brackwen::testing

#endif  // BRACKWEN_TESTS_SUPPORT_RENDERER_CHECK_H_
