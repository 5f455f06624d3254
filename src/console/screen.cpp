// Screen: cells, the window band and the cursor, with the column-80 rule.
#include "console/screen.h"

#include <algorithm>

namespace brackwen {

// Text goes in through Put, which wraps by LineEnd, which scrolls the window band by ScrollUp.
// Rows and columns are 1-based, and Index turns them into array positions.
Screen::Screen() {
  for (auto& row : cells_) row.fill(' ');
}

void Screen::SetWindow(int top, int bottom) {
  top_ = std::clamp(top, 1, kRows);
  bottom_ = std::clamp(bottom, top_, kRows);
  cursor_row_ = top_;
  cursor_column_ = 1;
}

void Screen::ClearWindow() {
  for (int row = top_; row <= bottom_; ++row) cells_[Index(row)].fill(' ');
  cursor_row_ = top_;
  cursor_column_ = 1;
}

void Screen::MoveCursor(int row, int column) {
  cursor_row_ = std::clamp(row, 1, kRows);
  cursor_column_ = std::clamp(column, 1, kColumns);
}

void Screen::Write(std::string_view text) {
  for (char c : text) Put(static_cast<unsigned char>(c));
}

void Screen::Put(unsigned char c) {
  // The wrap is put off until here: the 80th character leaves the column at 81, and the next one
  // first ends the line.
  if (cursor_column_ > kColumns) LineEnd();
  cells_[Index(cursor_row_)][Index(cursor_column_)] = c;
  ++cursor_column_;
}

void Screen::LineEnd() {
  cursor_column_ = 1;
  // Only the window's bottom row scrolls; a cursor placed below the window just moves down,
  // stopping at row 25.
  if (cursor_row_ == bottom_) {
    ScrollUp(top_, bottom_, 1);
    ++scrolls_;
  } else if (cursor_row_ < kRows) {
    ++cursor_row_;
  }
}

void Screen::ScrollUp(int top, int bottom, int count) {
  // Without this cap, a count above the band's height would start the copy past its end.
  count = std::min(count, bottom - top + 1);
  // For rows 5..10 and count 2, rows 7..10 move to 5..8, then 9 and 10 are blanked.
  std::copy(cells_.begin() + top - 1 + count, cells_.begin() + bottom, cells_.begin() + top - 1);
  for (int row = bottom - count + 1; row <= bottom; ++row) cells_[Index(row)].fill(' ');
}

void Screen::Set(int row, int column, unsigned char c) {
  if (row < 1 || row > kRows || column < 1 || column > kColumns) return;
  cells_[Index(row)][Index(column)] = c;
}

std::string Screen::Row(int row) const {
  const auto& cells = cells_[Index(row)];
  return std::string(cells.begin(), cells.end());
}

}  // namespace brackwen
