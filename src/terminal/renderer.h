// Renderer: what the terminal should show (a Screen) against what it shows,
// turned into the fewest bytes of the terminal's own strings. Pure: it
// returns the bytes and never writes them, so it is tested by feeding them
// to a terminal emulator.
#ifndef BRACKWEN_TERMINAL_RENDERER_H_
#define BRACKWEN_TERMINAL_RENDERER_H_

#include <string>

#include "console/screen.h"
#include "terminal/terminfo.h"
#include "text/charset.h"

namespace brackwen {

class Renderer {
 public:
  Renderer(const Terminfo& caps, const Charset& charset) : caps_(caps), charset_(charset) {}

  // The bytes that change what the terminal shows into `wanted`, the cursor
  // included; from then on `wanted` counts as shown.
  std::string Frame(const Screen& wanted);
  // The bytes that take the cursor there from where it is.
  std::string MoveTo(int row, int column);
  // What the terminal shows is no longer known (a resize, a resume, Ctrl-L,
  // a frame that was not written whole): the next frame clears first.
  void Invalidate() {
    cleared_ = false;
    cursor_known_ = false;
  }
  bool valid() const { return cleared_; }

 private:
  void Row(const Screen& wanted, int row, std::string& out);
  std::string Overwrite(int row, int from, int to) const;

  const Terminfo& caps_;
  const Charset& charset_;
  Screen shown_;          // what the terminal shows now
  bool cleared_ = false;  // false: the next frame starts by clearing
  bool cursor_known_ = false;
  int cursor_row_ = 1;
  int cursor_column_ = 1;
};

}  // namespace brackwen

#endif  // BRACKWEN_TERMINAL_RENDERER_H_
