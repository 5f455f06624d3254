// TtyDisplay: the console's Screen on a real terminal, through the
// Renderer. It keeps no screen of its own: after a resize, a continue or
// Ctrl-L it only forgets what the terminal shows, and the console's next
// render repaints it whole. While the terminal is smaller than 80x25 it
// shows a notice instead.
#ifndef BRACKWEN_TERMINAL_TTY_DISPLAY_H_
#define BRACKWEN_TERMINAL_TTY_DISPLAY_H_

#include <string>

#include "console/console_io.h"
#include "terminal/renderer.h"
#include "terminal/terminfo.h"
#include "terminal/tty.h"
#include "text/charset.h"

namespace brackwen {

class TtyDisplay : public Display {
 public:
  TtyDisplay(Tty& tty, Signals& signals, const Terminfo& caps, const Charset& charset)
      : tty_(tty), signals_(signals), caps_(caps), renderer_(caps, charset) {}

  // Raw mode; keypad mode goes out with the first frame.
  bool Start();
  void Render(const Screen& screen) override;
  void RenderLast(const Screen& screen) override;
  void Repaint() override;
  void Resized() override;
  void Continued() override;
  void Suspend() override;
  bool Shows() const override;
  // Cursor to row 25, column 1, keypad and modes as they were. Safe to call
  // more than once, and on a terminal that has gone away.
  Status Stop();

  // What a crash writes before the modes go back.
  static std::string CrashText(const Terminfo& caps);

 private:
  void Show(const Screen& screen, Tty::Wait wait);
  void ShowTooSmall();
  bool TooSmall() const;

  Tty& tty_;
  Signals& signals_;
  const Terminfo& caps_;
  Renderer renderer_;
  bool too_small_shown_ = false;
  bool sent_ = false;    // whether anything has gone to the terminal yet
  std::string pending_;  // mode strings to send ahead of the next frame
  std::string unsent_;   // what the terminal has not taken yet, to go first
};

}  // namespace brackwen

#endif  // BRACKWEN_TERMINAL_TTY_DISPLAY_H_
