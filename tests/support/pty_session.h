// PtySession: runs a program in a pseudo-terminal whose output is read by a
// real terminal emulator (libvterm), for the end-to-end tests and the
// benchmark. Keys go in as a terminal sends them; the screen comes back as
// rows of text.
#ifndef BRACKWEN_TESTS_SUPPORT_PTY_SESSION_H_
#define BRACKWEN_TESTS_SUPPORT_PTY_SESSION_H_

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>
#include <vterm.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/emulator.h"
#include "support/padded.h"

namespace brackwen::testing {

struct PtyOptions {
  std::vector<std::string> argv;
  std::string directory = ".";
  std::vector<std::string> environment = {"TERM=xterm", "LC_ALL=C.UTF-8"};
  int rows = 25;
  int columns = 80;
  bool stdin_from_null = false;    // run with a standard input that is not a terminal
  std::function<void()> in_child;  // runs in the child before exec (limits, signals)
};

class PtySession {
 public:
  explicit PtySession(const PtyOptions& options);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Raw bytes, as if typed.
  void Type(const std::string& bytes);
  // Raw bytes of any amount, as if pasted: written as the program takes
  // them while its output is read, so neither side waits on the other.
  void Paste(const std::string& bytes);
  // A key as the emulator encodes it in the modes the program has set.
  void Press(VTermKey key, VTermModifier modifier = VTERM_MOD_NONE);
  void PressF10() { Press(static_cast<VTermKey>(VTERM_KEY_FUNCTION(10))); }

  // Reads output until `done` holds or the time runs out; returns `done()`.
  bool WaitUntil(const std::function<bool()>& done, int timeout_ms = 5000);
  // Waits until the screen row (1-based) starts with `text`.
  bool WaitForRow(int row, const std::string& text, int timeout_ms = 5000);
  // Waits until output stops for `quiet_ms`.
  void Settle(int quiet_ms = 100);

  std::string Row(int row) const { return emulator_.Row(row); }  // 1-based, UTF-8, padded
  std::vector<std::string> Rows() const { return emulator_.Rows(); }
  Emulator::Cell Cell(int row, int column) const { return emulator_.At(row, column); }  // 1-based
  int CursorRow() const { return emulator_.CursorRow(); }                               // 1-based
  int CursorColumn() const { return emulator_.CursorColumn(); }

  void Resize(int rows, int columns);
  void Signal(int sig);
  void CloseMaster();
  // The terminal stops taking the program's output, as a stopped reader or
  // a line held by flow control does; and takes it again.
  void StopOutput();
  void StartOutput();
  struct termios Modes() const;
  // The file status flags of the program's terminal (O_NONBLOCK ...), which
  // it shares with the shell that started it.
  int FileFlags() const;
  // The terminal's modes before the program started.
  const struct termios& ModesAtStart() const { return modes_at_start_; }

  // Waits for the program to end; returns the raw wait status, or -1 on timeout.
  int WaitExit(int timeout_ms = 5000);
  // Peak resident memory of the ended program, in KiB.
  long PeakKib() const { return usage_.ru_maxrss; }
  // Processor time the ended program used, user and system.
  double CpuSeconds() const {
    return static_cast<double>(usage_.ru_utime.tv_sec + usage_.ru_stime.tv_sec) +
           static_cast<double>(usage_.ru_utime.tv_usec + usage_.ru_stime.tv_usec) / 1e6;
  }

  pid_t pid() const { return pid_; }
  int master() const { return master_; }
  const std::string& output() const { return output_; }
  std::chrono::steady_clock::time_point started() const { return started_; }
  // Bytes received since the last call.
  size_t TakeByteCount();

 private:
  bool Pump(int timeout_ms);

  int master_ = -1;
  int slave_ = -1;  // kept open to hold the line's flow control
  pid_t pid_ = -1;
  Emulator emulator_;
  std::string output_;
  size_t counted_ = 0;
  bool exited_ = false;
  int status_ = 0;
  struct rusage usage_ {};
  struct termios modes_at_start_ {};
  std::chrono::steady_clock::time_point started_;
};

}  // namespace brackwen::testing

#endif  // BRACKWEN_TESTS_SUPPORT_PTY_SESSION_H_
