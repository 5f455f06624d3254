// Escape sequences, all through terminfo (with xterm's as fallbacks): clear
// once at start; cup, cuf, cub, cuu, cud and cr for the renderer's moves;
// el to blank the end of a row; smkx/rmkx around the run; sgr0 and cnorm at
// the end. Nothing else is ever sent: no alternate screen, no colours, no
// queries.
#include "console/terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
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

[[maybe_unused]] void OnCrash(int sig) {
  if (g_crash_restore) {
    [[maybe_unused]] ssize_t ignored = write(STDOUT_FILENO, g_crash_text, g_crash_text_length);
    tcsetattr(STDIN_FILENO, TCSANOW, &g_crash_termios);
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

constexpr int kHandledSignals[] = {SIGWINCH, SIGTSTP, SIGCONT, SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void InstallHandler(int sig, void (*handler)(int), int flags) {
  struct sigaction action = {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
}

struct Fallback {
  const char* name;
  const char* xterm;
};
// Indexed by Terminal::Cap. Parameters in the fallbacks are printf forms.
constexpr Fallback kCaps[] = {
    {"cup", "\x1b[%d;%dH"}, {"clear", "\x1b[H\x1b[2J"}, {"el", "\x1b[K"},
    {"cuf", "\x1b[%dC"},    {"cuf1", "\x1b[C"},         {"cub", "\x1b[%dD"},
    {"cub1", "\b"},         {"cuu", "\x1b[%dA"},        {"cuu1", "\x1b[A"},
    {"cud", "\x1b[%dB"},    {"cud1", "\n"},             {"cr", "\r"},
    {"smkx", "\x1b[?1h\x1b="}, {"rmkx", "\x1b[?1l\x1b>"}, {"sgr0", "\x1b[m"},
    {"cnorm", "\x1b[?25h"},
};
static_assert(std::size(kCaps) == Terminal::kCapCount);

// Drops terminfo's padding ("$<5>"): it is for tputs, never for the wire.
std::string WithoutPadding(const char* text) {
  std::string out;
  for (const char* p = text; *p;) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end) {
        p = end + 1;
        continue;
      }
    }
    out += *p++;
  }
  return out;
}

const char* TerminfoString(const char* name) {
  char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return nullptr;
  return value;
}

std::string Shortest(std::initializer_list<std::string> options) {
  return *std::min_element(options.begin(), options.end(),
                           [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
}

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// False when not all of it could be written: the terminal is gone, or it
// took no output for a second.
bool WriteAll(const std::string& out) {
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = write(STDOUT_FILENO, out.data() + done, out.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      struct pollfd fd = {STDOUT_FILENO, POLLOUT, 0};
      if (poll(&fd, 1, 1000) <= 0) return false;
    } else {
      return false;  // the terminal is gone; the next read will say so
    }
  }
  return true;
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

std::unique_ptr<Terminal> Terminal::Open(Charset& charset, std::string* error) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    *error = "standard input and output must be a terminal";
    return nullptr;
  }
  std::unique_ptr<Terminal> terminal(new Terminal(charset));
  if (!terminal->LoadCapabilities(error)) return nullptr;
  if (tcgetattr(STDIN_FILENO, &terminal->saved_) != 0) {
    *error = std::string("cannot read the terminal's modes: ") + std::strerror(errno);
    return nullptr;
  }
  if (pipe2(g_wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    *error = std::string("cannot set up signal handling: ") + std::strerror(errno);
    return nullptr;
  }
  for (int sig : kHandledSignals) InstallHandler(sig, OnSignal, 0);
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

Terminal::~Terminal() { Stop(); }

bool Terminal::LoadCapabilities(std::string* error) {
  int status = 0;
  terminfo_ = setupterm(nullptr, STDOUT_FILENO, &status) == OK;
  for (int cap = 0; cap < kCapCount; ++cap) {
    if (!terminfo_) {
      caps_[cap] = kCaps[cap].xterm;
    } else if (const char* value = TerminfoString(kCaps[cap].name)) {
      caps_[cap] = WithoutPadding(value);
    }
  }
  if (caps_[kCup].empty()) {
    const char* term = std::getenv("TERM");
    error->assign("terminal type '").append(term ? term : "").append("' cannot place the cursor");
    return false;
  }
  if (caps_[kCr].empty()) caps_[kCr].push_back('\r');
  if (caps_[kClear].empty()) {
    // Clearing row by row does as well, and only the first 25 rows are used.
    if (caps_[kEl].empty()) {
      *error = "this terminal type cannot clear the screen";
      return false;
    }
    for (int row = kRows - 1; row >= 0; --row) caps_[kClear] += Param(kCup, row, 0) + caps_[kEl];
  }
  return true;
}

std::vector<KeyString> Terminal::KeyStrings() const {
  static const struct {
    const char* name;
    KeyCode code;
  } kKeys[] = {{"kf10", KeyCode::kF10}, {"kcub1", KeyCode::kLeft}, {"kcuf1", KeyCode::kRight},
               {"khome", KeyCode::kHome}, {"kend", KeyCode::kEnd}, {"kdch1", KeyCode::kDelete},
               {"kbs", KeyCode::kBackspace}, {"kent", KeyCode::kEnter}};
  std::vector<KeyString> strings;
  if (!terminfo_) return strings;
  for (const auto& key : kKeys) {
    if (const char* value = TerminfoString(key.name)) strings.push_back({value, key.code});
  }
  return strings;
}

// A parametrised capability for 0-based arguments.
std::string Terminal::Param(Cap cap, int a, int b) const {
  const std::string& text = caps_[cap];
  if (text.empty()) return {};
  if (terminfo_) {
    const char* result = tiparm(text.c_str(), a, b);
    return result ? WithoutPadding(result) : std::string();
  }
  char buffer[32];
  if (cap == kCup) {
    std::snprintf(buffer, sizeof buffer, text.c_str(), a + 1, b + 1);
  } else {
    std::snprintf(buffer, sizeof buffer, text.c_str(), a);
  }
  return buffer;
}

bool Terminal::EnterRawMode() {
  raw_ = saved_;
  raw_.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw_.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw_.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw_.c_cflag |= CS8;
  raw_.c_cc[VMIN] = 1;
  raw_.c_cc[VTIME] = 0;
  // The crash handler may put back the modes from the moment they change.
  g_crash_termios = saved_;
  const std::string restore = caps_[kRmkx] + caps_[kCnorm];
  g_crash_text_length = std::min(restore.size(), sizeof g_crash_text);
  std::memcpy(g_crash_text, restore.data(), g_crash_text_length);
  g_crash_restore = 1;
  // TCSANOW, not TCSAFLUSH: keys typed ahead of the program are kept.
  if (SetModes(raw_) != 0) {
    g_crash_restore = 0;
    return false;
  }
  // Keypad mode goes out with the next frame, in the same write.
  pending_ = caps_[kSmkx];
  stopped_ = false;
  return true;
}

std::string Terminal::Stop() {
  if (stopped_) return {};
  stopped_ = true;
  std::string out;
  MoveTo(kRows, 1, out);
  out += caps_[kSgr0] + caps_[kCnorm] + caps_[kRmkx];
  // The output first, then the modes at once: a drain that a signal or a
  // stopped reader cuts short must never leave the line raw.
  WriteAll(out);
  std::string error;
  if (SetModes(saved_) != 0 && errno != EIO && errno != ENOTTY && errno != EBADF) {
    error = std::string("cannot restore the terminal's modes: ") + std::strerror(errno);
  }
  g_crash_restore = 0;
  cursor_known_ = false;
  return error;
}

void Terminal::Suspend() {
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
void Terminal::Resume(bool after_our_stop) {
  struct termios now;
  if (tcgetattr(STDIN_FILENO, &now) == 0 && (after_our_stop || !SameModes(now, raw_))) saved_ = now;
  EnterRawMode();
  ReadSize();
  RepaintNow();
}

void Terminal::Repaint() {
  cleared_ = false;
  too_small_shown_ = false;
}

void Terminal::RepaintNow() {
  Repaint();
  Render(wanted_);
}

void Terminal::ReadSize() {
  struct winsize size = {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
    rows_ = size.ws_row;
    columns_ = size.ws_col;
  }
}

// A size of 0 means the terminal does not know its own: assume it fits.
bool Terminal::TooSmall() const {
  return (rows_ > 0 && rows_ < kRows) || (columns_ > 0 && columns_ < kColumns);
}

void Terminal::ShowTooSmall() {
  if (too_small_shown_) return;
  too_small_shown_ = true;
  char notice[128];
  std::snprintf(notice, sizeof notice, "Needs a terminal of %dx%d; this one is %dx%d.", kColumns, kRows,
                columns_, rows_);
  std::string text = notice;
  if (columns_ > 1) text.resize(std::min(text.size(), static_cast<size_t>(columns_ - 1)));
  if (!WriteAll(std::exchange(pending_, {}) + caps_[kClear] + text)) too_small_shown_ = false;
  cleared_ = false;  // the whole screen is drawn again once it fits
  cursor_known_ = false;
}

void Terminal::Render(const Screen& screen) {
  wanted_ = screen;
  if (stopped_) return;
  if (TooSmall()) {
    ShowTooSmall();
    return;
  }
  too_small_shown_ = false;
  std::string out = std::exchange(pending_, {});
  if (!cleared_) {
    out += caps_[kClear];
    shown_ = Screen();
    cleared_ = true;
    cursor_known_ = true;
    cursor_row_ = 1;
    cursor_column_ = 1;
  }
  for (int row = 1; row <= kRows; ++row) RenderRow(row, out);
  MoveTo(wanted_.cursor_row(), std::min(wanted_.cursor_column(), kColumns), out);
  // What did not reach the terminal whole is not known to be shown.
  if (!out.empty() && !WriteAll(out)) cleared_ = false;
}

void Terminal::RenderRow(int row, std::string& out) {
  int last_wanted = kColumns;
  while (last_wanted > 0 && wanted_.At(row, last_wanted) == ' ') --last_wanted;
  for (int column = 1; column <= kColumns; ++column) {
    if (wanted_.At(row, column) == shown_.At(row, column)) continue;
    if (column > last_wanted) {
      // The rest of the row is to be blank: erase it, or write the few
      // blanks if that is shorter.
      int last_shown = kColumns;
      while (shown_.At(row, last_shown) == ' ') --last_shown;
      MoveTo(row, column, out);
      const int blanks = last_shown - column + 1;
      if (!caps_[kEl].empty() && static_cast<int>(caps_[kEl].size()) < blanks) {
        out += caps_[kEl];
        for (int c = column; c <= kColumns; ++c) shown_.Set(row, c, ' ');
      } else {
        out.append(static_cast<size_t>(blanks), ' ');
        for (int c = column; c <= last_shown; ++c) shown_.Set(row, c, ' ');
        cursor_column_ += blanks;
        if (cursor_column_ > kColumns) cursor_known_ = false;
      }
      return;
    }
    MoveTo(row, column, out);
    out += charset_.ToTerminal(wanted_.At(row, column));
    shown_.Set(row, column, wanted_.At(row, column));
    // Past column 80 terminals disagree on where the cursor is.
    if (++cursor_column_ > kColumns) cursor_known_ = false;
  }
}

// The cells from..to-1 of a row as the terminal already shows them: writing
// them again moves the cursor right without changing anything.
std::string Terminal::Overwrite(int row, int from, int to) {
  std::string out;
  for (int c = from; c < to; ++c) out += charset_.ToTerminal(shown_.At(row, c));
  return out;
}

// The cheapest way there from where the cursor is.
void Terminal::MoveTo(int row, int column, std::string& out) {
  if (cursor_known_ && cursor_row_ == row && cursor_column_ == column) return;
  std::string best = Param(kCup, row - 1, column - 1);
  if (cursor_known_) {
    std::string vertical;
    const int down = row - cursor_row_;
    if (down > 0) {
      vertical = caps_[kCud1].empty() ? Param(kCud, down) : Shortest({Repeat(caps_[kCud1], down), Param(kCud, down)});
    } else if (down < 0) {
      vertical = caps_[kCuu1].empty() ? Param(kCuu, -down) : Shortest({Repeat(caps_[kCuu1], -down), Param(kCuu, -down)});
    }
    if (down == 0 || !vertical.empty()) {
      auto forward = [&](int from) {
        const int n = column - from;
        if (n == 0) return std::string();
        std::string option = Overwrite(row, from, column);
        if (!caps_[kCuf1].empty() && n <= 4) option = Shortest({option, Repeat(caps_[kCuf1], n)});
        if (!caps_[kCuf].empty()) option = Shortest({option, Param(kCuf, n)});
        return option;
      };
      std::string horizontal = caps_[kCr] + forward(1);
      if (column > cursor_column_) {
        horizontal = Shortest({horizontal, forward(cursor_column_)});
      } else if (column < cursor_column_) {
        const int n = cursor_column_ - column;
        if (!caps_[kCub1].empty()) horizontal = Shortest({horizontal, Repeat(caps_[kCub1], n)});
        if (!caps_[kCub].empty()) horizontal = Shortest({horizontal, Param(kCub, n)});
      } else {
        horizontal.clear();
      }
      best = Shortest({best, vertical + horizontal});
    }
  }
  out += best;
  cursor_known_ = true;
  cursor_row_ = row;
  cursor_column_ = column;
}

InputStatus Terminal::Read(std::string& bytes, int timeout_ms, int* signal) {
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
      char buffer[4096];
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
