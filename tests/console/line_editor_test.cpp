// LineEditor: the editing keys, the length limit and the painted cells.
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "support/padded.h"

namespace brackwen {
namespace {

using testing::Padded;

// Keys for the editor in a compact form: letters are characters, and
// < > ^ $ B D U K stand for Left, Right, Home, End, Backspace, Delete,
// Ctrl-U and Ctrl-K; a CR is Enter.
constexpr struct {
  char letter;
  KeyCode code;
} kKeyLetters[] = {
    {'<', KeyCode::kLeft},     {'>', KeyCode::kRight},     {'^', KeyCode::kHome},
    {'$', KeyCode::kEnd},      {'B', KeyCode::kBackspace}, {'D', KeyCode::kDelete},
    {'U', KeyCode::kKillLine}, {'K', KeyCode::kKillToEnd}, {'\r', KeyCode::kEnter},
};

LineEditor::Result Play(LineEditor& editor, const std::string& keys) {
  LineEditor::Result result = LineEditor::Result::kMore;
  for (char c : keys) {
    const auto* key = std::find_if(std::begin(kKeyLetters), std::end(kKeyLetters),
                                   [c](const auto& entry) { return entry.letter == c; });
    result = key != std::end(kKeyLetters) ? editor.Feed(key->code)
                                          : editor.Feed(KeyCode::kChar, static_cast<unsigned char>(c));
  }
  return result;
}

TEST(LineEditorTest, EditingKeys) {
  const struct {
    const char* keys;
    const char* text;
    size_t cursor;
  } kCases[] = {
      {"abc", "abc", 3},  {"abc<<x", "axbc", 2}, {"abcB", "ab", 2}, {"abc^D", "bc", 0}, {"abc^x$y", "xabcy", 5},
      {"abc<<K", "a", 1}, {"abcU", "", 0},       {"B<D^", "", 0},  // nothing to erase or move over
      {"ab>>>", "ab", 2}, {"abcd<<BB", "cd", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.keys);
    Screen screen;
    LineEditor editor(screen, 40);
    Play(editor, c.keys);
    EXPECT_EQ(editor.text(), c.text);
    EXPECT_EQ(editor.cursor(), c.cursor);
  }
}

TEST(LineEditorTest, PaintsInPlaceAndBlanksWhatWasErased) {
  Screen screen;
  screen.MoveCursor(4, 3);
  screen.Write("Prompt:");
  screen.MoveCursor(4, 79);  // a character at the row's end must stay
  screen.Write("Z");
  screen.MoveCursor(4, 10);
  LineEditor editor(screen, 5);
  Play(editor, "hello<<B");
  EXPECT_EQ(screen.Row(4), Padded("  Prompt:helo", 78) + "Z ");
  EXPECT_EQ(screen.cursor_column(), 12);
  EXPECT_EQ(Play(editor, "\r"), LineEditor::Result::kDone);
  EXPECT_EQ(screen.cursor_column(), 14);  // Enter puts the cursor after the entry
  editor.Clear();
  EXPECT_EQ(screen.Row(4), Padded("  Prompt:", 78) + "Z ");
}

TEST(LineEditorTest, NeverTakesMoreThanItsLimit) {
  Screen screen;
  screen.MoveCursor(1, 36);
  LineEditor editor(screen, 3);
  Play(editor, "abcd^x");
  EXPECT_EQ(editor.text(), "abc");
  EXPECT_EQ(screen.Row(1).substr(35, 4), "abc ");
}

}  // namespace
}  // namespace brackwen
