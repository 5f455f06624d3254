// LineView: the Screen as a stream of lines, for a terminal that cannot
// place the cursor and for screen readers. Each update gives the rows that
// changed since the last one, as lines, and then the row the cursor is on up
// to the cursor, where the next entry is typed. Pure: it returns the text.
#ifndef BRACKWEN_CONSOLE_LINE_VIEW_H_
#define BRACKWEN_CONSOLE_LINE_VIEW_H_

#include <string>

#include "console/screen.h"
#include "text/charset.h"

namespace brackwen {

class LineView {
 public:
  // Whether the cursor's row goes out even when it has not changed: again
  // after an entry was taken or the shell had the terminal.
  enum class Prompt { kIfChanged, kAgain };
  // kWaiting: an entry is to be typed at the cursor; kEnd: the program ends,
  // and the cursor's row is left as it is.
  enum class Moment { kWaiting, kEnd };

  explicit LineView(const Charset& charset) : charset_(charset) {}

  // The text that brings the stream up to date with `wanted`, in the
  // terminal's encoding. The entry typed since the last update is on the
  // terminal already, echoed by it.
  std::string Update(const Screen& wanted, Prompt prompt, Moment moment);
  // An entry that was typed ahead of its prompt: the terminal echoed it
  // before the prompt, so it is said after the prompt too, and the line ended.
  std::string TypedAhead(const Screen& wanted);

 private:
  std::string Text(const Screen& screen, int row, int from, int up_to) const;

  const Charset& charset_;
  Screen shown_;        // what the stream has shown, as rows
  int cursor_row_ = 0;  // where the last update left the cursor; 0: none yet
  std::string prompt_;  // that row up to the cursor, as the screen held it
  int scrolls_ = 0;
};

}  // namespace brackwen

#endif  // BRACKWEN_CONSOLE_LINE_VIEW_H_
