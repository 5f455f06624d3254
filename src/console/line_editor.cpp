// LineEditor: the editing keys on the entry's text, then its cells painted.
#include "console/line_editor.h"

#include <algorithm>

namespace brackwen {

// Each key changes the text and cursor first, then the whole entry is repainted from the cell
// where the screen's cursor stood at construction. cursor_ stays within 0..text_.size(), which the
// inserts and erases rely on.
LineEditor::LineEditor(Screen& screen, size_t max_length)
    : screen_(screen), row_(screen.cursor_row()), column_(screen.cursor_column()), max_length_(max_length) {}

LineEditor::Result LineEditor::Feed(KeyCode code, unsigned char character) {
  switch (code) {
    case KeyCode::kChar:
      if (text_.size() < max_length_) text_.insert(cursor_++, 1, static_cast<char>(character));
      break;
    case KeyCode::kBackspace:
      if (cursor_ > 0) text_.erase(--cursor_, 1);
      break;
    case KeyCode::kDelete:
      if (cursor_ < text_.size()) text_.erase(cursor_, 1);
      break;
    case KeyCode::kLeft:
      if (cursor_ > 0) --cursor_;
      break;
    case KeyCode::kRight:
      if (cursor_ < text_.size()) ++cursor_;
      break;
    case KeyCode::kHome:
      cursor_ = 0;
      break;
    case KeyCode::kEnd:
      cursor_ = text_.size();
      break;
    case KeyCode::kKillLine:
      Clear();
      break;
    case KeyCode::kKillToEnd:
      // With the cursor at the end this erases nothing; a position past the end would throw.
      text_.erase(cursor_);
      break;
    case KeyCode::kEnter:
      // Enter may come mid-entry, so the screen's cursor is first put after the last character.
      cursor_ = text_.size();
      Paint();
      return Result::kDone;
    default:
      return Result::kMore;
  }
  Paint();
  return Result::kMore;
}

void LineEditor::Clear() {
  text_.clear();
  cursor_ = 0;
  Paint();
}

void LineEditor::Paint() {
  // Covers the longer of the old and new text: when "123" becomes "12", painted_ is still 3, so
  // the third cell gets a blank.
  const size_t extent = std::max(painted_, text_.size());
  for (size_t i = 0; i < extent; ++i) {
    screen_.Set(row_, column_ + static_cast<int>(i), i < text_.size() ? static_cast<unsigned char>(text_[i]) : ' ');
  }
  painted_ = text_.size();
  screen_.MoveCursor(row_, column_ + static_cast<int>(cursor_));
}

}  // namespace brackwen
