// PtySession: openpty and fork, the keys written to the master side, and
// the output pumped into the emulator.
#include "support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

namespace brackwen::testing {
namespace {

// Runs a child on the slave side of a pseudo-terminal and plays the terminal on the master side.
// Output is read in Pump alone, which keeps the raw bytes in output_ and feeds them to emulator_,
// so the screen moves on only while a waiting method or Paste runs. Typed bytes, encoded keys and
// the emulator's own replies all leave through this callback. Once wait4 has reaped the child,
// exited_ stops any further wait on or kill of that pid by the waiting methods and the destructor.
void OnVtermOutput(const char* bytes, size_t length, void* user) {
  const int fd = *static_cast<int*>(user);
  size_t done = 0;
  while (done < length) {
    const ssize_t n = write(fd, bytes + done, length - done);
    if (n <= 0 && errno != EINTR) return;
    if (n > 0) done += static_cast<size_t>(n);
  }
}

}  // namespace

PtySession::PtySession(const PtyOptions& options) : emulator_(options.rows, options.columns) {
  struct winsize size = {};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  // The modes are read before the child exists: once it runs it may have
  // made the terminal raw already, however early the parent looks.
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
  tcgetattr(slave_, &modes_at_start_);
  started_ = std::chrono::steady_clock::now();
  pid_ = fork();
  if (pid_ == 0) {
    close(master_);
    // Starts a new session with the slave as its controlling terminal and as descriptors 0 to 2,
    // so the swap of standard input has to follow it.
    if (login_tty(slave_) != 0) _exit(126);
    if (options.stdin_from_null) {
      const int null_fd = open("/dev/null", O_RDONLY);
      dup2(null_fd, STDIN_FILENO);
    }
    if (chdir(options.directory.c_str()) != 0) _exit(126);
    clearenv();
    // putenv keeps the pointer itself; the strings in options live on in the child until execv.
    for (const std::string& entry : options.environment) putenv(const_cast<char*>(entry.c_str()));
    if (options.in_child) options.in_child();
    std::vector<char*> argv;
    for (const std::string& arg : options.argv) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // No PATH search is made, and a relative argv[0] is resolved from options.directory, already
    // entered above.
    execv(argv[0], argv.data());
    _exit(127);
  }
  // Set after the fork, so that programs started later by this process do not inherit the slave.
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  // The callback gets the address of master_, not its value: after CloseMaster it finds -1, the
  // write fails and the bytes are dropped.
  vterm_output_set_callback(emulator_.vterm(), OnVtermOutput, &master_);
}

PtySession::~PtySession() {
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
}

void PtySession::Type(const std::string& bytes) { OnVtermOutput(bytes.data(), bytes.size(), &master_); }

void PtySession::Paste(const std::string& bytes) {
  const int flags = fcntl(master_, F_GETFL);
  // A blocking write could wait on a full input queue while the program waits for its output to be
  // read.
  fcntl(master_, F_SETFL, flags | O_NONBLOCK);
  size_t done = 0;
  while (done < bytes.size() && !exited_) {
    struct pollfd fd = {master_, POLLIN | POLLOUT, 0};
    // The slave held open here keeps the child's exit from showing as a hangup, so a silent 100 ms
    // prompts a look at the child instead.
    if (poll(&fd, 1, 100) == 0 && wait4(pid_, &status_, WNOHANG, &usage_) == pid_) exited_ = true;
    if (fd.revents & POLLIN) Pump(0);
    if (fd.revents & POLLOUT) {
      const ssize_t n = write(master_, bytes.data() + done, std::min<size_t>(bytes.size() - done, 4096));
      if (n > 0) done += static_cast<size_t>(n);
    }
  }
  fcntl(master_, F_SETFL, flags);
}

void PtySession::Press(VTermKey key, VTermModifier modifier) { vterm_keyboard_key(emulator_.vterm(), key, modifier); }

bool PtySession::Pump(int timeout_ms) {
  if (master_ < 0) return false;
  struct pollfd fd = {master_, POLLIN, 0};
  if (poll(&fd, 1, timeout_ms) <= 0) return false;
  char buffer[8192];
  const ssize_t n = read(master_, buffer, sizeof buffer);
  if (n <= 0) return false;
  output_.append(buffer, static_cast<size_t>(n));
  emulator_.Write(std::string_view(buffer, static_cast<size_t>(n)));
  return true;
}

bool PtySession::WaitUntil(const std::function<bool()>& done, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return done();
    // Slices of at most 20 ms let an exit be noticed soon, even with seconds left to wait.
    if (!Pump(static_cast<int>(std::min<long>(left.count(), 20)))) {
      if (exited_ || (pid_ > 0 && wait4(pid_, &status_, WNOHANG, &usage_) == pid_)) {
        exited_ = true;
        // Output written just before the exit may still be queued, and `done` must judge the final
        // screen.
        while (Pump(0)) {
        }
        return done();
      }
    }
  }
  return true;
}

bool PtySession::WaitForRow(int row, const std::string& text, int timeout_ms) {
  return WaitUntil([&] { return Row(row).compare(0, text.size(), text) == 0; }, timeout_ms);
}

void PtySession::Settle(int quiet_ms) {
  // Each chunk read starts the quiet period afresh.
  while (Pump(quiet_ms)) {
  }
}

void PtySession::Resize(int rows, int columns) {
  struct winsize size = {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  // The emulator changes first, so that the redraw SIGWINCH brings lands on a screen of the new
  // size.
  emulator_.Resize(rows, columns);
  ioctl(master_, TIOCSWINSZ, &size);  // the kernel sends SIGWINCH
}

void PtySession::Signal(int sig) { kill(pid_, sig); }

int PtySession::FileFlags() const { return fcntl(slave_, F_GETFL); }

void PtySession::StopOutput() { tcflow(slave_, TCOOFF); }

void PtySession::StartOutput() { tcflow(slave_, TCOON); }

void PtySession::CloseMaster() {
  close(master_);
  master_ = -1;
}

struct termios PtySession::Modes() const {
  // On Linux the master reports the slave's modes, so this works while the program runs.
  struct termios modes = {};
  tcgetattr(master_, &modes);
  return modes;
}

int PtySession::WaitExit(int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!exited_) {
    if (wait4(pid_, &status_, WNOHANG, &usage_) == pid_) {
      exited_ = true;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) return -1;
    // Pump returns at once when the master is closed; the sleep keeps the loop from spinning.
    if (!Pump(5)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  while (Pump(0)) {
  }
  return status_;
}

size_t PtySession::TakeByteCount() {
  // With 300 bytes in output_ and counted_ at 120, this returns 180, and 0 if called again before
  // more is read.
  const size_t n = output_.size() - counted_;
  counted_ = output_.size();
  return n;
}

}  // namespace brackwen::testing
