// Screen: windows, scrolling confined to the band, the column-80 line
// end, clearing.
#include "console/screen.h"

#include <gtest/gtest.h>

#include "support/padded.h"

namespace brackwen {
namespace {

using testing::Padded;

// Rows 1 and 5 are written before the window is set, so they show whether a scroll leaks past
// either edge.
TEST(ScreenTest, LineEndOnBottomRowScrollsOnlyTheWindow) {
  Screen screen;
  screen.MoveCursor(1, 1);
  screen.Write("above");
  screen.MoveCursor(5, 1);
  screen.Write("below");
  screen.SetWindow(2, 4);
  for (const char* text : {"one", "two", "three", "four"}) {
    screen.Write(text);
    screen.LineEnd();
  }
  // The line ends after "three" and "four" both fall on row 4 and scroll, so "one" and "two" are
  // gone and row 4 is blank.
  EXPECT_EQ(screen.Row(1), Padded("above"));
  EXPECT_EQ(screen.Row(2), Padded("three"));
  EXPECT_EQ(screen.Row(3), Padded("four"));
  EXPECT_EQ(screen.Row(4), Padded(""));
  EXPECT_EQ(screen.Row(5), Padded("below"));
  EXPECT_EQ(screen.cursor_row(), 4);
  EXPECT_EQ(screen.cursor_column(), 1);
}

TEST(ScreenTest, FullRowThenLineEndMovesDownOnce) {
  Screen screen;
  screen.MoveCursor(3, 1);
  screen.Write(std::string(80, 'x'));
  // The 80th character doesn't wrap by itself; otherwise the line end would reach row 5.
  EXPECT_EQ(screen.cursor_row(), 3);
  screen.LineEnd();
  EXPECT_EQ(screen.cursor_row(), 4);
  EXPECT_EQ(screen.cursor_column(), 1);
}

TEST(ScreenTest, TextPastColumn80WrapsToTheNextRow) {
  Screen screen;
  screen.MoveCursor(2, 78);
  screen.Write("abcde");
  // Columns 78 to 80 start at index 77 of the zero-based string; "de" fills columns 1 and 2 below.
  EXPECT_EQ(screen.Row(2).substr(77), "abc");
  EXPECT_EQ(screen.Row(3), Padded("de"));
  EXPECT_EQ(screen.cursor_column(), 3);
}

TEST(ScreenTest, ClearBlanksOnlyTheWindowAndHomesToItsTop) {
  Screen screen;
  for (int row = 1; row <= kRows; ++row) {
    screen.MoveCursor(row, 1);
    screen.Write("row");
  }
  screen.SetWindow(20, 25);
  screen.ClearWindow();
  EXPECT_EQ(screen.Row(19), Padded("row"));
  EXPECT_EQ(screen.Row(20), Padded(""));
  EXPECT_EQ(screen.Row(25), Padded(""));
  EXPECT_EQ(screen.cursor_row(), 20);
  screen.SetWindow(1, 25);
  screen.ClearWindow();
  EXPECT_EQ(screen.Row(1), Padded(""));
}

TEST(ScreenTest, FilledChartWindowLeavesCursorOnItsLastRowWithoutScrolling) {
  Screen screen;
  // SetWindow alone must bring the cursor to row 20. Five line ends then reach row 25; a sixth
  // would scroll "r0" away.
  screen.SetWindow(20, 25);
  for (int i = 0; i < 5; ++i) {
    screen.Write("r" + std::to_string(i));
    screen.LineEnd();
  }
  EXPECT_EQ(screen.Row(20), Padded("r0"));
  EXPECT_EQ(screen.Row(24), Padded("r4"));
  EXPECT_EQ(screen.cursor_row(), 25);
  EXPECT_EQ(screen.cursor_column(), 1);
}

TEST(ScreenTest, CursorMovesAreAbsoluteAndClamped) {
  Screen screen;
  screen.SetWindow(1, 19);
  // Row 22 is outside the window yet reachable: only the screen's 25 rows and 80 columns limit a
  // move.
  screen.MoveCursor(22, 5);
  EXPECT_EQ(screen.cursor_row(), 22);
  screen.MoveCursor(40, 99);
  EXPECT_EQ(screen.cursor_row(), 25);
  EXPECT_EQ(screen.cursor_column(), 80);
}

}  // namespace
}  // namespace brackwen
