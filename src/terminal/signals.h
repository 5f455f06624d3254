// Signals: the handlers a terminal program needs, for as long as the object
// lives. Handlers only set flags and wake the key loop through a pipe; the
// crash signals put the terminal back themselves and are raised again.
// Everything installed is undone when the object goes: the old actions, the
// old mask, the pipe closed.
#ifndef BRACKWEN_TERMINAL_SIGNALS_H_
#define BRACKWEN_TERMINAL_SIGNALS_H_

#include <signal.h>
#include <sys/types.h>
#include <termios.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/status.h"

namespace brackwen {

class Signals {
 public:
  // kTerminal: everything a full-screen program needs. kEndingOnly: for a
  // mode that runs a child in the foreground (--edit's editor): the ending
  // signals alone, so that job control stays the shell's and the child's.
  enum class Scope { kTerminal, kEndingOnly };
  // Why not, when the pipe cannot be made.
  static Result<std::unique_ptr<Signals>> Install(Scope scope = Scope::kTerminal);
  ~Signals();
  Signals(const Signals&) = delete;
  Signals& operator=(const Signals&) = delete;

  // The read end of the wake pipe, for poll.
  int wake_fd() const;
  // Empties the wake pipe.
  void Drain() const;

  // What the signals asked for, in the order that matters: an end first,
  // then a stop, a continue, a resize. Each but the end is taken once.
  struct Event {
    enum class Kind { kNone, kEnd, kSuspend, kContinued, kResized } kind = Kind::kNone;
    int signal = 0;  // for kEnd
  };
  // The one way the rest of the program learns of a signal.
  Event Take() const;
  // The signal that asked the program to end, or 0; it stays set. For a
  // write that must give up waiting.
  static int Ending();

  // The child in the foreground, or 0. While there is one, an interrupt or
  // a quit from the keyboard is the child's alone, as system(3) has it; any
  // other ending signal is passed on to it, and still ends the program.
  static void PassTo(pid_t child);
  // Every ending signal: blocked over a fork, so that none can fall between
  // the fork and PassTo.
  static sigset_t EndingSet();
  // In a forked child before exec: the ending signals acted on by default.
  static void DefaultInChild();
  // For a mode that is a filter: SIGPIPE by default, as in any filter, and
  // SIGXFSZ ignored, so a file size limit met by a write is its error.
  static void ActAsFilter();
  // Ends the process by `sig` as its default action would, for a parent to
  // see; called once the handlers are gone and the terminal is back.
  [[noreturn]] static void EndBy(int sig);

  // Suspends the process as SIGTSTP by default would; returns once it is
  // continued.
  void StopProcess();

  // What a crash handler writes to `fd` and the modes it puts back there,
  // from now until Disarm.
  static void ArmCrashRestore(int fd, const struct termios& modes, std::string_view text);
  static void DisarmCrashRestore();
  // What a crash handler does for the terminal, for a program that must end
  // at once some other way (out of memory where nothing can catch it).
  static void RestoreAfterCrash();

 private:
  Signals() = default;
  struct Saved {
    int sig;
    struct sigaction action;
  };
  std::vector<Saved> saved_;
  sigset_t saved_mask_{};
};

// Keeps every signal that can wait away while a record is written, so that
// a save once begun completes; the crash signals are never held, so a crash
// still reaches the terminal's restore. SIGXFSZ is ignored meanwhile, so a
// file size limit shows as a write error to report, not a silent death.
class SignalsHeld {
 public:
  void Begin();
  void End();

 private:
  sigset_t saved_mask_{};
  struct sigaction saved_xfsz_ {};
  bool held_ = false;
};

}  // namespace brackwen

#endif  // BRACKWEN_TERMINAL_SIGNALS_H_
