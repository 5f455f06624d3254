// Screen: the 80x25 cells that the program means to show, with the window
// band, the cursor and scrolling. Pure: it never touches a terminal, so the
// dialogue can be tested by reading it back and the terminal layer can diff
// against it.
#ifndef BRACKWEN_CONSOLE_SCREEN_H_
#define BRACKWEN_CONSOLE_SCREEN_H_

#include <array>
#include <string>
#include <string_view>

namespace brackwen {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;

class Screen {
 public:
  Screen();

  // Confines printing, scrolling and clearing to rows top..bottom; the cursor
  // goes to column 1 of the top row.
  void SetWindow(int top, int bottom);
  // Blanks the window and puts the cursor at column 1 of its top row.
  void ClearWindow();
  // Absolute position, clamped to the screen.
  void MoveCursor(int row, int column);
  // Writes at the cursor. After column 80 the cursor waits past the row's end
  // and wraps only when another character comes, so a line end right after
  // a full row moves down once, not twice.
  void Write(std::string_view text);
  // Column 1 of the next row; on the window's bottom row the window alone
  // scrolls up by one.
  void LineEnd();

  // Rows top..bottom move up by `count`, blank rows coming in at the bottom.
  void ScrollUp(int top, int bottom, int count);
  // How often a line end has scrolled the window, so that a reader of the
  // screen as a stream of lines can tell a scroll from new rows.
  int scrolls() const { return scrolls_; }

  // Cell access for the line editor; the cursor does not move.
  void Set(int row, int column, unsigned char c);
  unsigned char At(int row, int column) const { return cells_[Index(row)][Index(column)]; }
  std::string Row(int row) const;

  int cursor_row() const { return cursor_row_; }
  // 81 while waiting past the end of a full row.
  int cursor_column() const { return cursor_column_; }
  int window_top() const { return top_; }
  int window_bottom() const { return bottom_; }

  bool operator==(const Screen&) const = default;

 private:
  void Put(unsigned char c);
  // A 1-based row or column as an index into the cells.
  static size_t Index(int n) { return static_cast<size_t>(n - 1); }

  std::array<std::array<unsigned char, kColumns>, kRows> cells_;
  int top_ = 1;
  int bottom_ = kRows;
  int cursor_row_ = 1;
  int cursor_column_ = 1;
  int scrolls_ = 0;
};

}  // namespace brackwen

#endif  // BRACKWEN_CONSOLE_SCREEN_H_
