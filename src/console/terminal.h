// Terminal: the real terminal behind the console. Raw mode with termios,
// output through terminfo strings, and a renderer that sends only the cells
// that differ from what the terminal already shows. It also deals with what
// the outside world does: resize, a terminal too small, suspend and resume,
// signals and hangup, and it leaves the terminal as it found it.
#ifndef BRACKWEN_CONSOLE_TERMINAL_H_
#define BRACKWEN_CONSOLE_TERMINAL_H_

#include <termios.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "console/charset.h"
#include "console/screen.h"
#include "console/text_console.h"

namespace brackwen {

class Terminal : public KeySource, public Display {
 public:
  // Takes over standard input and output. Returns nullptr and a message
  // when they are not a terminal this program can drive.
  static std::unique_ptr<Terminal> Open(Charset& charset, std::string* error);
  ~Terminal() override;

  InputStatus Read(std::string& bytes, int timeout_ms, int* signal) override;
  std::vector<KeyString> KeyStrings() const override;
  void Render(const Screen& screen) override;
  void Repaint() override;
  void Suspend() override;

  // Cursor to row 25, column 1, keypad and modes as they were. Safe to call
  // more than once, and on a terminal that has gone away. Returns what could
  // not be put back, or an empty string.
  std::string Stop();

  enum Cap { kCup, kClear, kEl, kCuf, kCuf1, kCub, kCub1, kCuu, kCuu1, kCud, kCud1, kCr,
             kSmkx, kRmkx, kSgr0, kCnorm, kCapCount };

 private:
  explicit Terminal(Charset& charset) : charset_(charset) {}
  bool LoadCapabilities(std::string* error);
  std::string Param(Cap cap, int a, int b = 0) const;
  bool EnterRawMode();
  void Resume(bool after_our_stop);
  void RepaintNow();
  void ReadSize();
  bool TooSmall() const;
  void ShowTooSmall();
  void RenderRow(int row, std::string& out);
  void MoveTo(int row, int column, std::string& out);
  std::string Overwrite(int row, int from, int to);

  Charset& charset_;
  std::array<std::string, kCapCount> caps_;
  bool terminfo_ = false;  // false: TERM is unknown and the built-in strings serve
  struct termios saved_ {};  // the modes to give back
  struct termios raw_ {};    // the modes this program set
  bool stopped_ = true;  // until raw mode is entered: nothing to restore
  int rows_ = 0;
  int columns_ = 0;
  bool too_small_shown_ = false;
  std::string pending_;  // mode strings to send ahead of the next frame

  Screen wanted_;   // the last screen the console asked for
  Screen shown_;    // what the terminal shows now
  bool cleared_ = false;  // false: the next render starts by clearing
  bool cursor_known_ = false;
  int cursor_row_ = 1;
  int cursor_column_ = 1;
};

}  // namespace brackwen

#endif  // BRACKWEN_CONSOLE_TERMINAL_H_
