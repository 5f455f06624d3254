// The few system calls every file of the program goes through: a
// descriptor closed on every path, one loop that reads a file to its end,
// and one that writes all of a buffer.
#ifndef BRACKWEN_RECORD_FILE_IO_H_
#define BRACKWEN_RECORD_FILE_IO_H_

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string_view>
#include <utility>

#include "text/status.h"

namespace brackwen {

// A system call that failed: its errno (never 0), for the caller to say in
// its own words or to tell EFBIG, ENOENT and the like apart; for a write,
// how many bytes went in before it.
struct IoFault {
  int error;
  size_t written = 0;
};
using IoStatus = Result<Done, IoFault>;
// The fault of the call that just failed, from errno.
inline IoFault LastFault() { return {errno}; }

// A file descriptor closed when it goes out of scope.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.fd_, -1));
    return *this;
  }
  ~UniqueFd() { Reset(); }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes now, for the callers that must know whether the close worked.
  IoStatus Close() {
    if (fd_ < 0 || ::close(std::exchange(fd_, -1)) == 0) return Done{};
    return LastFault();
  }

 private:
  int fd_ = -1;
};

inline constexpr size_t kReadPiece = size_t{64} * 1024;

// Reads `fd` in pieces of at most `piece` bytes and hands each to `take`,
// until the end or until `take` returns false, so memory stays flat however
// long the file. Why not: the read that failed.
IoStatus ReadPieces(int fd, const std::function<bool(std::string_view)>& take, size_t piece = kReadPiece);

// EFBIG when a regular file open at `fd` may not reach `end` bytes under the
// file size limit (RLIMIT_FSIZE): asked before a write's first byte, so
// that a limit already in force never cuts a write part way.
IoStatus CheckSizeLimit(int fd, off_t end);

// Writes all of `bytes`, at `offset` when it is 0 or more, else at the
// file's position; EINTR and short writes are retried, a write of nothing is
// EIO. Nothing is written where the size limit would cut it (EFBIG). Why
// not: the errno, and how many bytes went in before it.
IoStatus WriteAll(int fd, std::string_view bytes, off_t offset = -1);

}  // namespace brackwen

#endif  // BRACKWEN_RECORD_FILE_IO_H_
