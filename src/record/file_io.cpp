// The read and write loops, each written once.
#include "record/file_io.h"

#include <cerrno>

namespace brackwen {

int ReadPieces(int fd, const std::function<bool(std::string_view)>& take) {
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0 || !take(std::string_view(buffer, static_cast<size_t>(n)))) return 0;
  }
}

int WriteAll(int fd, std::string_view bytes, off_t offset, size_t* written) {
  size_t done = 0;
  int error = 0;
  while (done < bytes.size()) {
    const ssize_t n = offset >= 0
                          ? pwrite(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done))
                          : write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (written) *written = done;
  return error;
}

}  // namespace brackwen
