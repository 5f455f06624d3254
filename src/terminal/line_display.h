// LineDisplay: the console's Screen on a terminal that cannot place the
// cursor, or for a screen reader: a stream of lines through the LineView,
// typed in the terminal's own canonical mode with its echo and its erase
// and kill keys. It sends no escape sequence at all.
#ifndef BRACKWEN_TERMINAL_LINE_DISPLAY_H_
#define BRACKWEN_TERMINAL_LINE_DISPLAY_H_

#include <string>
#include <string_view>

#include "console/console_io.h"
#include "console/line_view.h"
#include "terminal/tty.h"
#include "text/charset.h"

namespace brackwen {

class LineDisplay : public Display, public Narration {
 public:
  LineDisplay(Tty& tty, Signals& signals, const Charset& charset) : tty_(tty), signals_(signals), view_(charset) {}

  // Canonical mode; false and errno when the terminal refuses it.
  bool Start() { return tty_.EnterLineMode(); }
  void Render(const Screen& screen) override;
  void RenderLast(const Screen& screen) override;
  void Suspend() override;
  void Continued() override;
  void Resized() override {}  // a stream has nothing to redraw
  Narration* narration() override { return this; }
  void EntryCut(size_t kept) override;
  void EntryStarted(const Screen& screen) override;
  void EntryTaken(const Screen& screen, bool typed_ahead) override;
  void AskedAgain(std::string_view reason) override;
  void Ended(std::string_view line) override;
  // The end said, if nothing said it yet; the modes as they were.
  Status Stop();

 private:
  void Show(const Screen& screen, LineView::Moment moment);
  void SayEnd();

  Tty& tty_;
  Signals& signals_;
  LineView view_;
  std::string note_;           // said before the next prompt
  std::string end_;            // how the run ended, said last
  bool prompt_again_ = false;  // an entry was taken, or the shell had the terminal: the prompt goes out again
  bool prompt_waits_ = false;  // a prompt is out and its line not yet ended by Enter
};

}  // namespace brackwen

#endif  // BRACKWEN_TERMINAL_LINE_DISPLAY_H_
