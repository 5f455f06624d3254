// Tty: termios, signals and the self-pipe, poll and read, TIOCGWINSZ,
// suspend and resume. What it sends besides the renderer's frames: smkx at
// start, clear and a notice while the terminal is too small, and sgr0,
// cnorm and rmkx at the end. No alternate screen, no colours, no queries.
#include "console/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace brackwen {
namespace {

// Set by the signal handlers, acted on by Read(). Handlers only set these
// and wake the poll through a pipe.
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_suspend = 0;
volatile sig_atomic_t g_continued = 0;
volatile sig_atomic_t g_ending_signal = 0;
int g_wake_pipe[2] = {-1, -1};

// What a crash handler needs to put the terminal back: only async-signal-safe
// calls (tcsetattr, write) use these.
struct termios g_crash_termios;
volatile sig_atomic_t g_crash_restore = 0;
int g_crash_flags = 0;  // standard output's file status flags as they were
char g_crash_text[64];
size_t g_crash_text_length = 0;

void OnSignal(int sig) {
  const int saved_errno = errno;
  switch (sig) {
    case SIGWINCH: g_resized = 1; break;
    case SIGTSTP: g_suspend = 1; break;
    case SIGCONT: g_continued = 1; break;
    default: g_ending_signal = sig; break;
  }
  if (g_wake_pipe[1] >= 0) {
    [[maybe_unused]] ssize_t ignored = write(g_wake_pipe[1], "", 1);
  }
  errno = saved_errno;
}

// For the signals that cannot wait for the key loop: a crash, or a trap
// that returning from the handler would only raise again.
void OnCrash(int sig) {
  if (g_crash_restore) {
    [[maybe_unused]] ssize_t ignored = write(STDOUT_FILENO, g_crash_text, g_crash_text_length);
    tcsetattr(STDIN_FILENO, TCSANOW, &g_crash_termios);
    fcntl(STDOUT_FILENO, F_SETFL, g_crash_flags);
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

// Every signal whose default action ends the program, apart from the
// crashes: each puts the terminal back and is raised again. SIGKILL and
// SIGSTOP cannot be caught; SIGTSTP, SIGCONT and SIGWINCH have their own.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                                  SIGPIPE, SIGXCPU,   SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGPWR,
                                  SIGSTKFLT};

// How long the last writes wait for a terminal that takes no output, so a
// stopped reader cannot keep the program from ending.
constexpr int kFinalWaitMs = 1000;
// Input is read in pieces of this size, as the dialogue needs it; the rest
// waits in the terminal's own buffer.
constexpr size_t kReadSize = 1024;

void InstallHandler(int sig, void (*handler)(int), int flags) {
  struct sigaction action = {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
}

// tcsetattr, again when a signal cuts it short.
int SetModes(const struct termios& modes) {
  int result;
  do {
    result = tcsetattr(STDIN_FILENO, TCSANOW, &modes);
  } while (result != 0 && errno == EINTR);
  return result;
}

bool SameModes(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace

std::unique_ptr<Tty> Tty::Open(Charset& charset, std::string* error) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    *error = "standard input and output must be a terminal";
    return nullptr;
  }
  std::optional<Terminfo> caps = Terminfo::Load(nullptr, error);
  if (!caps) return nullptr;
  std::unique_ptr<Tty> terminal(new Tty(std::move(*caps), charset));
  if (tcgetattr(STDIN_FILENO, &terminal->saved_) != 0) {
    *error = std::string("cannot read the terminal's modes: ") + std::strerror(errno);
    return nullptr;
  }
  if (pipe2(g_wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    *error = std::string("cannot set up signal handling: ") + std::strerror(errno);
    return nullptr;
  }
  for (int sig : {SIGWINCH, SIGTSTP, SIGCONT}) InstallHandler(sig, OnSignal, 0);
  for (int sig : kEndingSignals) InstallHandler(sig, OnSignal, 0);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) InstallHandler(sig, OnSignal, 0);
  for (int sig : {SIGTRAP, SIGSYS}) InstallHandler(sig, OnCrash, SA_RESETHAND);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // The sanitizers report crashes themselves and restore nothing; without
  // them, a crash must not leave the operator's terminal in raw mode.
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) InstallHandler(sig, OnCrash, SA_RESETHAND);
#endif
  if (!terminal->EnterRawMode()) {
    *error = std::string("cannot set the terminal's modes: ") + std::strerror(errno);
    return nullptr;
  }
  terminal->ReadSize();
  return terminal;
}

Tty::~Tty() { Stop(); }

bool Tty::EnterRawMode() {
  raw_ = saved_;
  raw_.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw_.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw_.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw_.c_cflag |= CS8;
  raw_.c_cc[VMIN] = 1;
  raw_.c_cc[VTIME] = 0;
  // Output that would block returns at once instead, so that a terminal
  // that takes none never keeps a way out from acting.
  // After a bare stop and continue the flags are still ours: keep the
  // ones to give back.
  if (stopped_) saved_flags_ = fcntl(STDOUT_FILENO, F_GETFL);
  if (saved_flags_ != -1) fcntl(STDOUT_FILENO, F_SETFL, saved_flags_ | O_NONBLOCK);
  // The crash handler may put back the modes from the moment they change.
  g_crash_termios = saved_;
  g_crash_flags = saved_flags_;
  const std::string restore =
      caps_.Param(Terminfo::kCup, kRows - 1, 0) + caps_[Terminfo::kRmkx] + caps_[Terminfo::kCnorm];
  g_crash_text_length = std::min(restore.size(), sizeof g_crash_text);
  std::memcpy(g_crash_text, restore.data(), g_crash_text_length);
  g_crash_restore = 1;
  // TCSANOW, not TCSAFLUSH: keys typed ahead of the program are kept.
  if (SetModes(raw_) != 0) {
    const int error = errno;
    g_crash_restore = 0;
    if (saved_flags_ != -1) fcntl(STDOUT_FILENO, F_SETFL, saved_flags_);
    errno = error;
    return false;
  }
  // Keypad mode goes out with the next frame, in the same write.
  pending_ = caps_[Terminfo::kSmkx];
  stopped_ = false;
  return true;
}

std::string Tty::Stop() {
  if (stopped_) return {};
  stopped_ = true;
  // A frame the terminal would not take is dropped; where the cursor is
  // then is not known.
  if (!unsent_.empty()) {
    unsent_.clear();
    renderer_.Invalidate();
  }
  std::string out = renderer_.MoveTo(kRows, 1);
  out += caps_[Terminfo::kSgr0] + caps_[Terminfo::kCnorm] + caps_[Terminfo::kRmkx];
  // The output first, then the modes at once: a drain that a signal or a
  // stopped reader cuts short must never leave the line raw.
  Send(out, blocked_ ? kNoWait : kFinal);
  std::string error;
  if (SetModes(saved_) != 0 && errno != EIO && errno != ENOTTY && errno != EBADF) {
    error = std::string("cannot restore the terminal's modes: ") + std::strerror(errno);
  }
  if (saved_flags_ != -1) fcntl(STDOUT_FILENO, F_SETFL, saved_flags_);
  g_crash_restore = 0;
  return error;
}

void Tty::Suspend() {
  Stop();
  InstallHandler(SIGTSTP, SIG_DFL, 0);
  raise(SIGTSTP);
  // Running again.
  InstallHandler(SIGTSTP, OnSignal, 0);
  g_continued = 0;
  Resume(true);
}

// After a stop: the shell may have changed the modes meanwhile (stty while
// the job was stopped), and those are the ones to give back at the end.
// After a bare stop and continue the terminal may still hold ours.
void Tty::Resume(bool after_our_stop) {
  struct termios now;
  if (tcgetattr(STDIN_FILENO, &now) == 0 && (after_our_stop || !SameModes(now, raw_))) saved_ = now;
  EnterRawMode();
  ReadSize();
  RepaintNow();
}

void Tty::Repaint() {
  renderer_.Invalidate();
  too_small_shown_ = false;
}

void Tty::RepaintNow() {
  Repaint();
  Render(wanted_);
}

void Tty::ReadSize() {
  struct winsize size = {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
    rows_ = size.ws_row;
    columns_ = size.ws_col;
  }
}

// A size of 0 means the terminal does not know its own: assume it fits.
bool Tty::TooSmall() const {
  return (rows_ > 0 && rows_ < kRows) || (columns_ > 0 && columns_ < kColumns);
}

void Tty::ShowTooSmall() {
  if (too_small_shown_) return;
  too_small_shown_ = true;
  char notice[128];
  std::snprintf(notice, sizeof notice, "Needs a terminal of %dx%d; this one is %dx%d.", kColumns, kRows,
                columns_, rows_);
  std::string text = notice;
  if (columns_ > 1) text.resize(std::min(text.size(), static_cast<size_t>(columns_ - 1)));
  // Whatever was still to go is overtaken by the clear.
  unsent_.clear();
  const std::string out = std::exchange(pending_, {}) + caps_[Terminfo::kClear] + text;
  if (Send(out, kUntilInput) < out.size()) too_small_shown_ = false;
  renderer_.Invalidate();  // the whole screen is drawn again once it fits
}

void Tty::Render(const Screen& screen) { Show(screen, kUntilInput); }

void Tty::Finish(const Screen& screen) {
  if (blocked_) {
    // Ending: what the terminal will not take is dropped, not waited for.
    wanted_ = screen;
    return;
  }
  Show(screen, kFinal);
}

void Tty::Show(const Screen& screen, Wait wait) {
  wanted_ = screen;
  if (stopped_) return;
  if (TooSmall()) {
    ShowTooSmall();
    return;
  }
  too_small_shown_ = false;
  if (!renderer_.valid() && !unsent_.empty()) {
    // A full repaint overtakes what the terminal has not taken yet, and
    // with it perhaps the keypad mode.
    unsent_.clear();
    pending_ = caps_[Terminfo::kSmkx];
  }
  std::string out = std::move(unsent_) + std::exchange(pending_, {}) + renderer_.Frame(wanted_);
  // What the terminal does not take now goes first the next time; the
  // renderer counts it as shown already.
  unsent_ = out.substr(Send(out, wait));
}

size_t Tty::Send(const std::string& out, Wait wait) {
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = write(STDOUT_FILENO, out.data() + done, out.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) {
      if (g_ending_signal != 0) break;
      continue;
    }
    if (n == 0 || errno != EAGAIN) {
      // The terminal is gone (the next read will say so), or what it shows
      // can no longer be known.
      renderer_.Invalidate();
      break;
    }
    if (wait == kNoWait || g_ending_signal != 0) break;
    // The terminal takes no output now: wait for it, but not past a way out.
    struct pollfd fds[3] = {{STDOUT_FILENO, POLLOUT, 0}, {g_wake_pipe[0], POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    const int ready = poll(fds, wait == kUntilInput ? 3 : 2, wait == kFinal ? kFinalWaitMs : -1);
    if (ready == 0) break;
    if (ready < 0 && errno != EINTR) break;
    // A signal or a key: the console acts on it first, and comes back.
    if (fds[1].revents & POLLIN) break;
    if (wait == kUntilInput && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) break;
  }
  blocked_ = done < out.size();
  return done;
}

InputStatus Tty::Read(std::string& bytes, int timeout_ms, int* signal) {
  for (;;) {
    if (g_ending_signal != 0) {
      *signal = g_ending_signal;
      return InputStatus::kSignal;
    }
    if (g_suspend) {
      g_suspend = 0;
      Suspend();
    }
    if (g_continued) {  // resumed without our asking (kill -CONT after -STOP)
      g_continued = 0;
      Resume(false);
    }
    if (g_resized) {
      g_resized = 0;
      ReadSize();
      RepaintNow();
    }
    struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_wake_pipe[0], POLLIN, 0}};
    const int ready = poll(fds, 2, timeout_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return InputStatus::kClosed;
    }
    if (ready == 0) return InputStatus::kTimeout;
    if (fds[1].revents & POLLIN) {
      char drain[64];
      while (read(g_wake_pipe[0], drain, sizeof drain) > 0) {
      }
      continue;
    }
    if (fds[0].revents & POLLIN) {
      char buffer[kReadSize];
      const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
      if (n > 0) {
        bytes.append(buffer, static_cast<size_t>(n));
        return InputStatus::kData;
      }
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      return InputStatus::kClosed;  // EOF or EIO: the terminal has gone away
    }
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return InputStatus::kClosed;
  }
}

}  // namespace brackwen
