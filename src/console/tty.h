// Tty: the real terminal behind the console. Raw mode with termios, the
// signals that concern a terminal program (through a self-pipe), reads with
// the key decoder's waits, the size, suspend and resume, hangup, and the
// restore on every way out. It shows the Screen through the Renderer.
#ifndef BRACKWEN_CONSOLE_TTY_H_
#define BRACKWEN_CONSOLE_TTY_H_

#include <termios.h>

#include <memory>
#include <string>
#include <vector>

#include "console/charset.h"
#include "console/console_io.h"
#include "console/renderer.h"
#include "console/screen.h"
#include "console/terminfo.h"

namespace brackwen {

class Tty : public KeySource, public Display {
 public:
  // Takes over standard input and output. Returns nullptr and a message
  // when they are not a terminal this program can drive.
  static std::unique_ptr<Tty> Open(Charset& charset, std::string* error);
  ~Tty() override;

  InputStatus Read(std::string& bytes, int timeout_ms, int* signal) override;
  std::vector<KeyString> KeyStrings() const override { return caps_.keys(); }
  void Render(const Screen& screen) override;
  void Finish(const Screen& screen) override;
  void Repaint() override;
  void Suspend() override;

  // Cursor to row 25, column 1, keypad and modes as they were. Safe to call
  // more than once, and on a terminal that has gone away. Returns what could
  // not be put back, or an empty string.
  std::string Stop();

 private:
  Tty(Terminfo caps, Charset& charset) : caps_(std::move(caps)), renderer_(caps_, charset) {}
  enum Wait {
    kUntilInput,  // until the terminal takes it, a key comes or a signal
    kFinal,       // until it takes it, a signal, or a second without progress
    kNoWait,
  };
  // Writes as much of `out` as the terminal takes; returns how much that was.
  size_t Send(const std::string& out, Wait wait);
  void Show(const Screen& screen, Wait wait);
  bool EnterRawMode();
  void Resume(bool after_our_stop);
  void RepaintNow();
  void ReadSize();
  bool TooSmall() const;
  void ShowTooSmall();

  const Terminfo caps_;
  Renderer renderer_;
  struct termios saved_ {};  // the modes to give back
  struct termios raw_ {};    // the modes this program set
  bool stopped_ = true;  // until raw mode is entered: nothing to restore
  int rows_ = 0;
  int columns_ = 0;
  bool too_small_shown_ = false;
  std::string pending_;  // mode strings to send ahead of the next frame
  std::string unsent_;   // what the terminal has not taken yet, to go first
  bool blocked_ = false;  // the last write left some of it unsent
  int saved_flags_ = -1;  // standard output's file status flags as they were
  Screen wanted_;        // the last screen the console asked for
};

}  // namespace brackwen

#endif  // BRACKWEN_CONSOLE_TTY_H_
