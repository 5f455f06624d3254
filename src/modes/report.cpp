// Fail, Note, Hint and Flushed: how every mode reports; and the standard
// streams made safe at start, and the lines that must reach somebody.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "modes/modes.h"
#include "record/file_io.h"
#include "terminal/signals.h"
#include "text/utf8.h"

namespace brackwen {
namespace {

// Standard error was closed when the program started: what goes there
// goes nowhere.
bool g_stderr_closed = false;

}  // namespace

void Note(const std::string& message) {
  // Whole, with its NULs shown: fwrite, not a C string.
  const std::string line = NoteLine(message);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void Hint(const std::string& message) {
  const std::string line = Printable(message) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

int Fail(const std::string& message) {
  Note(message);
  return kExitFailure;
}

void OpenStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor is this one, since those below are open.
    const int null = open("/dev/null", O_RDWR);
    if (null != fd) _exit(kExitFailure);  // nowhere even to say so
    if (fd == STDERR_FILENO) g_stderr_closed = true;
  }
}

void Keep(const std::string& lines) {
  if (!g_stderr_closed) {
    std::fwrite(lines.data(), 1, lines.size(), stderr);
    if (std::fflush(stderr) == 0 && !std::ferror(stderr)) return;
  }
  // Not to be lost unseen: the terminal the program ran on, if it had one.
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO}) {
    const char* name = ttyname(fd);
    if (!name) continue;
    const int tty = open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) continue;
    const bool whole = WriteAll(tty, lines).ok();
    close(tty);
    if (whole) return;
  }
}

std::string NoteLine(const std::string& message) { return "brackwen-config: " + Printable(message) + "\n"; }

void ActAsFilter() { Signals::ActAsFilter(); }

void OutOfMemory() {
  static constexpr char kLine[] = "brackwen-config: out of memory\n";
  [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, kLine, sizeof kLine - 1);
}

// Out of memory where nothing could catch it (a destructor, a noexcept
// function, or no room left even for the exception): the terminal back
// and one line, never an abort.
void Terminated() {
  bool out_of_memory = false;
  if (const std::exception_ptr thrown = std::current_exception()) {
    try {
      std::rethrow_exception(thrown);
    } catch (const std::bad_alloc&) {
      out_of_memory = true;
    } catch (...) {
    }
  } else {
    // No exception: the runtime could not allocate the one being thrown.
    void* room = std::malloc(256);
    out_of_memory = room == nullptr;
    std::free(room);
  }
  if (!out_of_memory) std::abort();
  Signals::RestoreAfterCrash();
  OutOfMemory();
  _exit(kExitFailure);
}

int Flushed(int status) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    return Fail(std::string("error writing standard output: ") + std::strerror(errno));
  }
  return status;
}

}  // namespace brackwen
