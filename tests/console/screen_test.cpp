// Screen: windows, scrolling confined to the band, the column-80 line
// end, clearing, as one table of scripts: operations in, the rows that
// matter and the cursor out.
#include "console/screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "support/padded.h"

namespace brackwen {
namespace {

using testing::Padded;

// Writes `text` on each of rows from..to at column 1.
void Fill(Screen& screen, int from, int to, const std::string& text) {
  // Each row is reached by an absolute move and no line end follows, so even filling the bottom
  // row scrolls nothing.
  for (int row = from; row <= to; ++row) {
    screen.MoveCursor(row, 1);
    screen.Write(text);
  }
}

// The last line gets a line end too, so the cursor finishes at column 1 below it, or the window
// scrolls once more if that line sat on the bottom row.
void Lines(Screen& screen, std::initializer_list<const char*> lines) {
  for (const char* line : lines) {
    screen.Write(line);
    screen.LineEnd();
  }
}

TEST(ScreenTest, Scripts) {
  const struct {
    const char* name;
    std::function<void(Screen&)> script;
    // Keyed by screen row, counted from 1; a row left out is not checked.
    std::map<int, std::string> rows;  // the rows that matter, unpadded
    int cursor_row, cursor_column;
  } kCases[] = {
      {"a line end on the bottom row scrolls only the window",
       [](Screen& s) {
         Fill(s, 1, 1, "above");
         Fill(s, 5, 5, "below");
         s.SetWindow(2, 4);
         // The window has three rows: the line ends after "three" and "four" each scroll it once,
         // pushing out "one" and then "two" and leaving row 4 blank.
         Lines(s, {"one", "two", "three", "four"});
       },
       {{1, "above"}, {2, "three"}, {3, "four"}, {4, ""}, {5, "below"}},
       4,
       1},
      {"a full row then a line end moves down once",
       [](Screen& s) {
         s.MoveCursor(3, 1);
         s.Write(std::string(80, 'x'));
         // The cursor is still on row 3, at column 81, so this gives row 4; wrapping as soon as
         // column 80 was filled would give row 5.
         s.LineEnd();
       },
       {{3, std::string(80, 'x')}, {4, ""}},
       4,
       1},
      {"a full row leaves the cursor waiting past its end",
       [](Screen& s) {
         s.MoveCursor(3, 1);
         s.Write(std::string(80, 'x'));
       },
       {{4, ""}},
       3,
       81},
      {"text past column 80 wraps to the next row",
       [](Screen& s) {
         s.MoveCursor(2, 78);
         // "abc" takes columns 78 to 80, "de" columns 1 and 2 of row 3.
         s.Write("abcde");
       },
       {{2, std::string(77, ' ') + "abc"}, {3, "de"}},
       3,
       3},
      {"clear blanks only the window and homes to its top",
       [](Screen& s) {
         Fill(s, 1, kRows, "row");
         s.SetWindow(20, 25);
         s.ClearWindow();
       },
       {{19, "row"}, {20, ""}, {25, ""}},
       20,
       1},
      {"clear with no window blanks the whole screen",
       [](Screen& s) {
         Fill(s, 1, kRows, "row");
         s.SetWindow(1, 25);
         s.ClearWindow();
       },
       {{1, ""}, {25, ""}},
       1,
       1},
      {"the filled chart window leaves the cursor on its last row unscrolled",
       [](Screen& s) {
         s.SetWindow(20, 25);
         // Five line ends in six rows stop on row 25; a sixth would scroll "r0" away.
         Lines(s, {"r0", "r1", "r2", "r3", "r4"});
       },
       {{20, "r0"}, {24, "r4"}, {25, ""}},
       25,
       1},
      {"cursor moves are absolute, outside the window too",
       [](Screen& s) {
         s.SetWindow(1, 19);
         // Counted from the window or held inside it, the row could not come out as 22.
         s.MoveCursor(22, 5);
       },
       {},
       22,
       5},
      {"cursor moves are clamped to the screen", [](Screen& s) { s.MoveCursor(40, 99); }, {}, 25, 80},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new screen per case, so no window or cursor position carries over.
    Screen screen;
    c.script(screen);
    for (const auto& [row, text] : c.rows) EXPECT_EQ(screen.Row(row), Padded(text)) << "row " << row;
    EXPECT_EQ(screen.cursor_row(), c.cursor_row);
    EXPECT_EQ(screen.cursor_column(), c.cursor_column);
  }
}

}  // namespace
}  // namespace brackwen
