// LineEditor: one prompted entry, edited in place on the Screen. It changes
// its text and cursor and paints the entry's cells; the console decides when
// the terminal sees them.
#ifndef BRACKWEN_CONSOLE_LINE_EDITOR_H_
#define BRACKWEN_CONSOLE_LINE_EDITOR_H_

#include <cstddef>
#include <string>

#include "console/key_decoder.h"
#include "console/screen.h"

namespace brackwen {

class LineEditor {
 public:
  enum class Result { kMore, kDone };

  // The entry begins at the screen's cursor and holds at most max_length
  // characters (the caller keeps it within the row).
  LineEditor(Screen& screen, size_t max_length);

  // One key. For kChar, `character` is its code page byte. Keys that mean
  // nothing to an entry are ignored.
  Result Feed(KeyCode code, unsigned char character = 0);
  // Empties the entry, as when a number is refused and asked again.
  void Clear();

  const std::string& text() const { return text_; }
  bool full() const { return text_.size() >= max_length_; }
  size_t cursor() const { return cursor_; }

 private:
  void Paint();

  Screen& screen_;
  const int row_;
  const int column_;
  const size_t max_length_;
  std::string text_;
  size_t cursor_ = 0;
  size_t painted_ = 0;  // cells the entry has drawn, to blank them when it shrinks
};

}  // namespace brackwen

#endif  // BRACKWEN_CONSOLE_LINE_EDITOR_H_
