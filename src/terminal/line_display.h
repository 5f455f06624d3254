// LineDisplay: the console's Screen on a terminal that cannot place the
// cursor, or for a screen reader: a stream of lines through the LineView,
// typed in the terminal's own canonical mode with its echo and its erase
// and kill keys. It sends no escape sequence at all.
#ifndef BRACKWEN_TERMINAL_LINE_DISPLAY_H_
#define BRACKWEN_TERMINAL_LINE_DISPLAY_H_

#include <cstdint>
#include <string>

#include "console/console_io.h"
#include "console/line_view.h"
#include "terminal/tty.h"
#include "text/charset.h"

namespace brackwen {

class LineDisplay : public Display {
 public:
  LineDisplay(Tty& tty, Signals& signals, const Charset& charset) : tty_(tty), signals_(signals), view_(charset) {}

  // Canonical mode; false and errno when the terminal refuses it.
  bool Start() { return tty_.EnterLineMode(); }
  void Render(const Screen& screen) override;
  void Finish(const Screen& screen) override;
  void Suspend() override;
  void Continued() override;
  void Resized() override {}  // a stream has nothing to redraw
  void EntryCut(size_t kept) override;
  // The modes as they were; what could not be put back.
  std::string Stop() { return tty_.RestoreModes(); }

 private:
  void Show(const Screen& screen, bool final);

  Tty& tty_;
  Signals& signals_;
  LineView view_;
  std::uint64_t inputs_seen_ = 0;
  std::string note_;      // said before the next prompt
  bool resumed_ = false;  // back from a stop: the prompt goes out again
};

}  // namespace brackwen

#endif  // BRACKWEN_TERMINAL_LINE_DISPLAY_H_
