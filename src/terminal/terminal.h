// Terminal: the real terminal behind the console, put together: the
// signals, the device, its key source and its display, full screen or line
// by line. Started in this order and stopped in the reverse one, once, on
// every path.
#ifndef BRACKWEN_TERMINAL_TERMINAL_H_
#define BRACKWEN_TERMINAL_TERMINAL_H_

#include <memory>
#include <string>

#include "console/console_io.h"
#include "terminal/line_display.h"
#include "terminal/signals.h"
#include "terminal/terminfo.h"
#include "terminal/tty.h"
#include "terminal/tty_display.h"
#include "terminal/tty_keys.h"
#include "text/charset.h"

namespace brackwen {

class Terminal {
 public:
  // Takes over the terminal of standard input and output, line by line
  // when `line` asks for it or the terminal cannot place the cursor (then
  // note() says so). Why not, when they are not a terminal this program
  // can drive; nothing about the terminal is changed then.
  static Result<std::unique_ptr<Terminal>> Open(const Charset& charset, bool line);
  ~Terminal() { (void)Stop(); }

  // What the user should know of how the dialogue is shown, or nothing.
  const std::string& note() const { return note_; }

  KeySource& keys() { return *keys_; }
  Display& display() { return line_display_ ? static_cast<Display&>(*line_display_) : *screen_display_; }

  // Gives the terminal back as it was.
  Status Stop();

 private:
  Terminal() = default;

  std::unique_ptr<Signals> signals_;
  std::unique_ptr<Terminfo> caps_;
  std::unique_ptr<Tty> tty_;
  std::unique_ptr<TtyKeys> keys_;
  std::unique_ptr<TtyDisplay> screen_display_;
  std::unique_ptr<LineDisplay> line_display_;
  std::string note_;
};

}  // namespace brackwen

#endif  // BRACKWEN_TERMINAL_TERMINAL_H_
