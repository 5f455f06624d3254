// Tty: open, termios, TIOCGWINSZ and writes with poll.
#include "terminal/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace brackwen {
namespace {

// How long the last writes wait for a terminal that takes no output, so a
// stopped reader cannot keep the program from ending.
constexpr int kFinalWaitMs = 1000;

bool SameModes(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

bool SameFile(int a, int b) {
  struct stat sa, sb;
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev;
}

}  // namespace

Status Tty::IsTerminal() {
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && SameFile(STDIN_FILENO, STDOUT_FILENO)) return Status::Ok();
  return Status::Failed("standard input and output must be a terminal; --load writes the record without one");
}

Result<std::unique_ptr<Tty>> Tty::Open(std::string crash_text) {
  const char* name = ttyname(STDOUT_FILENO);
  const int fd = name ? open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK) : -1;
  if (fd < 0) return Status::Failed(std::string("cannot open the terminal: ") + std::strerror(errno));
  std::unique_ptr<Tty> tty(new Tty(fd, std::move(crash_text)));
  if (tcgetattr(fd, &tty->saved_) != 0) {
    return Status::Failed(std::string("cannot read the terminal's modes: ") + std::strerror(errno));
  }
  tty->ReadSize();
  return tty;
}

Tty::~Tty() {
  (void)RestoreModes();  // nobody is left to tell
  close(fd_);
}

bool Tty::SetModes(const struct termios& modes) {
  int result;
  do {
    result = tcsetattr(fd_, TCSANOW, &modes);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

bool Tty::EnterRawMode() {
  set_ = saved_;
  set_.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  set_.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  set_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  set_.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  set_.c_cflag |= CS8;
  set_.c_cc[VMIN] = 1;
  set_.c_cc[VTIME] = 0;
  line_mode_ = false;
  return SetOurModes(crash_text_);
}

bool Tty::SetOurModes(std::string_view crash_text) {
  // The crash handler may put back the modes from the moment they change.
  Signals::ArmCrashRestore(fd_, saved_, crash_text);
  if (!SetModes(set_)) {
    const int error = errno;
    Signals::DisarmCrashRestore();
    errno = error;
    return false;
  }
  modes_set_ = true;
  return true;
}

bool Tty::EnterLineMode() {
  set_ = saved_;
  // The terminal's own line editing, which screen readers already speak;
  // Ctrl-C and Ctrl-Z act at once, as signals.
  set_.c_lflag |= ICANON | ECHO | ISIG;
  line_mode_ = true;
  return SetOurModes({});  // nothing to send: no mode strings went out
}

Status Tty::RestoreModes() {
  if (!modes_set_) return Status::Ok();
  modes_set_ = false;
  Status restored = Status::Ok();
  if (!SetModes(saved_) && errno != EIO && errno != ENOTTY && errno != EBADF) {
    restored = Status::Failed(std::string("cannot restore the terminal's modes: ") + std::strerror(errno));
  }
  Signals::DisarmCrashRestore();
  return restored;
}

void Tty::Resume(Stopped stopped) {
  struct termios now;
  if (tcgetattr(fd_, &now) == 0 && (stopped == Stopped::kOurStop || !SameModes(now, set_))) saved_ = now;
  if (line_mode_) {
    EnterLineMode();
  } else {
    EnterRawMode();
  }
  ReadSize();
}

void Tty::ReadSize() {
  struct winsize size = {};
  if (ioctl(fd_, TIOCGWINSZ, &size) == 0) {
    rows_ = size.ws_row;
    columns_ = size.ws_col;
  }
}

size_t Tty::Send(std::string_view out, Wait wait, const Signals& signals) {
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = write(fd_, out.data() + done, out.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) {
      if (Signals::Ending() != 0) break;
      continue;
    }
    if (n == 0 || errno != EAGAIN) {
      // The terminal is gone (the next read will say so), or what it shows
      // can no longer be known.
      lost_ = true;
      break;
    }
    if (wait == Wait::kNoWait || Signals::Ending() != 0) break;
    // The terminal takes no output now: wait for it, but not past a way out.
    struct pollfd fds[3] = {{fd_, POLLOUT, 0}, {signals.wake_fd(), POLLIN, 0}, {fd_, POLLIN, 0}};
    const int ready = poll(fds, wait == Wait::kUntilInput ? 3 : 2, wait == Wait::kFinal ? kFinalWaitMs : -1);
    if (ready == 0) break;
    if (ready < 0 && errno != EINTR) break;
    // A signal or a key: the console acts on it first, and comes back.
    if (fds[1].revents & POLLIN) break;
    if (wait == Wait::kUntilInput && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) break;
  }
  blocked_ = done < out.size();
  return done;
}

}  // namespace brackwen
