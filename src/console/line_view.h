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
  explicit LineView(const Charset& charset) : charset_(charset) {}

  // The text that brings the stream up to date with `wanted`, in the
  // terminal's encoding. The entry typed since the last update is on the
  // terminal already, echoed by it. `prompt_again`: an entry was taken
  // since the last update, so the cursor's row is printed even unchanged.
  // `final`: the program ends, and the cursor's row is left as it is.
  std::string Update(const Screen& wanted, bool prompt_again, bool final);

 private:
  std::string Text(const Screen& screen, int row, int up_to) const;

  const Charset& charset_;
  Screen shown_;        // what the stream has shown, as rows
  int cursor_row_ = 0;  // where the last update left the cursor; 0: none yet
  std::string prompt_;  // that row up to the cursor, as the screen held it
  int scrolls_ = 0;
};

}  // namespace brackwen

#endif  // BRACKWEN_CONSOLE_LINE_VIEW_H_
