// Tty: the terminal device itself. Opened privately, so that O_NONBLOCK
// never lands on the file description that the shell and background jobs
// share through standard input and output; raw mode with termios, the size,
// and writes that wait for a terminal that is slow to take them.
#ifndef BRACKWEN_TERMINAL_TTY_H_
#define BRACKWEN_TERMINAL_TTY_H_

#include <termios.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "terminal/signals.h"
#include "text/status.h"

namespace brackwen {

class Tty {
 public:
  enum class Wait {
    kUntilInput,  // until the terminal takes it, a key comes or a signal
    kFinal,       // until it takes it, a signal, or a second without progress
    kNoWait,
  };

  // Whether standard input and output are one terminal, and why not.
  static Status IsTerminal();
  // The terminal of standard output, once IsTerminal holds. `crash_text` is what a crash writes before it puts the
  // modes back.
  static Result<std::unique_ptr<Tty>> Open(std::string crash_text);
  ~Tty();
  Tty(const Tty&) = delete;
  Tty& operator=(const Tty&) = delete;

  int fd() const { return fd_; }

  // Raw mode from the modes as they were (TCSANOW, so keys typed ahead are
  // kept); false and errno when the terminal refuses it.
  bool EnterRawMode();
  // Canonical mode with echo and the keyboard's signals, as the shell had
  // it; for the line display.
  bool EnterLineMode();
  bool modes_set() const { return modes_set_; }
  // The modes as they were, at once; a terminal that has gone away is no
  // error.
  Status RestoreModes();
  // After a stop: the shell may have changed the modes meanwhile (stty
  // while the job was stopped), and those are the ones to give back. After
  // a bare stop and continue the terminal may still hold ours.
  // kOurStop: we stopped ourselves (Ctrl-Z), and the modes the shell left
  // are the ones to give back; kContinued: continued by someone else, and
  // the terminal may still hold ours.
  enum class Stopped { kOurStop, kContinued };
  void Resume(Stopped stopped);

  void ReadSize();
  int rows() const { return rows_; }
  int columns() const { return columns_; }

  // Writes as much of `out` as the terminal takes; returns how much that was.
  // A wait gives up when `signals` wake it, for the console to act first.
  size_t Send(std::string_view out, Wait wait, const Signals& signals);
  // The last write left some of its bytes unsent.
  bool blocked() const { return blocked_; }
  // A write failed for good: what the terminal shows is no longer known.
  bool TakeLost() { return std::exchange(lost_, false); }

 private:
  Tty(int fd, std::string crash_text) : fd_(fd), crash_text_(std::move(crash_text)) {}
  bool SetModes(const struct termios& modes);
  // set_ on the terminal, with the crash restore armed first.
  bool SetOurModes(std::string_view crash_text);

  const int fd_;
  const std::string crash_text_;
  struct termios saved_ {};  // the modes to give back
  struct termios set_ {};    // the modes this program set
  bool line_mode_ = false;
  bool modes_set_ = false;
  int rows_ = 0;
  int columns_ = 0;
  bool blocked_ = false;
  bool lost_ = false;
};

}  // namespace brackwen

#endif  // BRACKWEN_TERMINAL_TTY_H_
