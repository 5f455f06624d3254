// ConfigRecord's bytes and SaveConfig: the file written in place, never
// truncated, synced, and removed again when a first save fails.
#include "record/config_record.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace brackwen {
namespace {

// Keeps the signals that end or stop the program away while the record is
// written, so a save once begun completes. SIGXFSZ is ignored so that a file
// size limit shows as a write error to report, not a silent death.
class SaveSignalGuard {
 public:
  SaveSignalGuard() {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGWINCH, SIGCONT}) sigaddset(&blocked, sig);
    sigprocmask(SIG_BLOCK, &blocked, &saved_mask_);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &saved_xfsz_);
  }
  ~SaveSignalGuard() {
    sigaction(SIGXFSZ, &saved_xfsz_, nullptr);
    sigprocmask(SIG_SETMASK, &saved_mask_, nullptr);
  }
  SaveSignalGuard(const SaveSignalGuard&) = delete;
  SaveSignalGuard& operator=(const SaveSignalGuard&) = delete;

 private:
  sigset_t saved_mask_;
  struct sigaction saved_xfsz_;
};

std::string Failure(const char* step, const char* reason) {
  return std::string(step) + " " + kConfigFileName + ": " + reason;
}

std::string Failure(const char* step, int error) { return Failure(step, std::strerror(error)); }

constexpr char kNotRegular[] = "not a regular file";

// Opens the file for writing without truncating it, and tells whether this
// call created it. O_NONBLOCK keeps a FIFO without a reader from hanging us.
int OpenRecordFile(bool* created) {
  constexpr int kFlags = O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = open(kConfigFileName, kFlags | O_CREAT | O_EXCL, 0666);
    if (fd >= 0 || errno != EEXIST) {
      *created = fd >= 0;
      return fd;
    }
    fd = open(kConfigFileName, kFlags);
    if (fd >= 0 || errno != ENOENT) {
      *created = false;
      return fd;
    }
    // Removed between the two opens: try again.
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

RecordLine ConfigRecord::Blank() {
  RecordLine line;
  line.fill(' ');
  return line;
}

RecordLine ConfigRecord::MakeLine(std::string_view text) {
  RecordLine line = Blank();
  std::copy_n(text.begin(), std::min(text.size(), kLineLength), line.begin());
  return line;
}

std::array<unsigned char, kRecordSize> ConfigRecord::ToBytes() const {
  std::array<unsigned char, kRecordSize> bytes{};
  size_t at = 0;
  for (std::int16_t number : {BoxFore, BoxBack, FillFore, FillBack, FillChar, DisplayFore, DisplayBack}) {
    const auto bits = static_cast<std::uint16_t>(number);
    bytes[at++] = static_cast<unsigned char>(bits & 0xff);
    bytes[at++] = static_cast<unsigned char>(bits >> 8);
  }
  for (const RecordLine* line : {&Line1, &Line2, &Line3, &Line4}) {
    at = static_cast<size_t>(std::copy(line->begin(), line->end(), bytes.begin() + static_cast<long>(at)) -
                             bytes.begin());
  }
  return bytes;
}

std::string SaveConfig(const ConfigRecord& record) {
  const auto bytes = record.ToBytes();
  SaveSignalGuard guard;

  bool created = false;
  const int fd = OpenRecordFile(&created);
  if (fd < 0) {
    // ENXIO is how a FIFO without a reader answers a non-blocking open.
    if (errno == ENXIO) return Failure("cannot open", kNotRegular);
    return Failure("cannot open", errno);
  }

  // Called on every failure after the open: a file this save created and
  // could not fill is removed, so no empty or partial record is left.
  auto fail = [&](std::string message) {
    close(fd);
    if (created) unlink(kConfigFileName);
    return message;
  };

  struct stat info;
  if (fstat(fd, &info) != 0) return fail(Failure("cannot open", errno));
  if (!S_ISREG(info.st_mode)) return fail(Failure("cannot open", kNotRegular));

  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = pwrite(fd, bytes.data() + written, bytes.size() - written, static_cast<off_t>(written));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      std::string message = Failure("error writing", error);
      if (!created && written > 0) {
        message += " (only " + std::to_string(written) + " of " + std::to_string(kRecordSize) + " bytes were replaced)";
      }
      return fail(message);
    }
    written += static_cast<size_t>(n);
  }
  if (fsync(fd) != 0) return fail(Failure("error syncing", errno));
  if (close(fd) != 0) {
    const int error = errno;
    if (created) unlink(kConfigFileName);
    return Failure("error closing", error);
  }
  return {};
}

}  // namespace brackwen
