// The read and write loops, each written once.
#include "record/file_io.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace brackwen {

// Loops over read and write until the work is done, retrying calls that a signal interrupted and
// returning other failures as an IoFault. WriteAll asks CheckSizeLimit before its first byte; the
// descriptor stays open throughout.
IoStatus ReadPieces(int fd, const std::function<bool(std::string_view)>& take, size_t piece) {
  char buffer[kReadPiece];
  // At least 1, since a read of 0 bytes returns 0 and would pass for the end.
  piece = std::clamp<size_t>(piece, 1, sizeof buffer);
  for (;;) {
    const ssize_t n = read(fd, buffer, piece);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LastFault();
    // The view points into buffer, which the next read overwrites, so `take` must copy what it
    // keeps.
    if (n == 0 || !take(std::string_view(buffer, static_cast<size_t>(n)))) return Done{};
  }
}

IoStatus CheckSizeLimit(int fd, off_t end) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return Done{};
  struct stat info;
  // Only regular files are held to the limit; a pipe or a terminal is not.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return Done{};
  if (end > 0 && static_cast<rlim_t>(end) > limit.rlim_cur) return IoFault{EFBIG};
  return Done{};
}

IoStatus WriteAll(int fd, std::string_view bytes, off_t offset) {
  if (!bytes.empty()) {
    // On a pipe lseek fails, and the size check is skipped.
    const off_t start = offset >= 0 ? offset : lseek(fd, 0, SEEK_CUR);
    if (start >= 0) {
      if (IoStatus fits = CheckSizeLimit(fd, start + static_cast<off_t>(bytes.size())); !fits.ok()) return fits;
    }
  }
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = offset >= 0
                          ? pwrite(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done))
                          : write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 sets no errno, hence EIO.
    if (n <= 0) return IoFault{n < 0 ? errno : EIO, done};
    done += static_cast<size_t>(n);
  }
  return Done{};
}

}  // namespace brackwen
