// TtyKeys: poll on the terminal and the signals' pipe, then read.
#include "terminal/tty_keys.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace brackwen {
namespace {

// Input is read in pieces of this size, as the dialogue needs it; the rest
// waits in the terminal's own buffer.
constexpr size_t kReadSize = 1024;

}  // namespace

InputStatus TtyKeys::Read(std::string& bytes, int timeout_ms, int* signal) {
  for (;;) {
    using Kind = Signals::Event::Kind;
    switch (const Signals::Event event = signals_.Take(); event.kind) {
      case Kind::kEnd:
        if (line_mode_ && event.signal == SIGINT) {
          bytes += '\x03';  // Ctrl-C, as the full screen reads it
          return InputStatus::kData;
        }
        *signal = event.signal;
        return InputStatus::kSignal;
      case Kind::kSuspend:
        return InputStatus::kSuspend;
      case Kind::kContinued:
        return InputStatus::kContinued;
      case Kind::kResized:
        return InputStatus::kResized;
      case Kind::kNone:
        break;
    }
    struct pollfd fds[2] = {{tty_.fd(), POLLIN, 0}, {signals_.wake_fd(), POLLIN, 0}};
    const int ready = poll(fds, 2, timeout_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return InputStatus::kClosed;
    }
    if (ready == 0) return InputStatus::kTimeout;
    if (fds[1].revents & POLLIN) {
      signals_.Drain();
      continue;
    }
    if (fds[0].revents & POLLIN) {
      char buffer[kReadSize];
      const ssize_t n = read(tty_.fd(), buffer, sizeof buffer);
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
