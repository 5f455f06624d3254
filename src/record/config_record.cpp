// ConfigRecord's bytes and SaveConfig: an existing file written in place and
// never truncated, a new one written whole and then linked into place, each
// synced, with the symbolic-link rule and every signal held off.
#include "record/config_record.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace brackwen {
namespace {

// Keeps every signal that can be held off away while the record is
// written, so a save once begun completes. SIGXFSZ is ignored instead, so
// that a file size limit shows as a write error to report, not a silent
// death.
class SaveSignalGuard {
 public:
  SaveSignalGuard() {
    sigset_t blocked;
    sigfillset(&blocked);
    sigdelset(&blocked, SIGXFSZ);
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

std::string Failure(const char* step, const std::string& reason) {
  return std::string(step) + " " + kConfigFileName + ": " + reason;
}

std::string Failure(const char* step, int error) { return Failure(step, std::strerror(error)); }

constexpr char kNotRegular[] = "not a regular file";
// Said when the save failed after the file already held the whole record.
constexpr char kHoldsRecord[] = " (the file holds the new record, but it may not have reached the disk)";

// O_NONBLOCK keeps a FIFO without a reader from hanging the open.
constexpr int kOpenFlags = O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;

void Step(const SaveSteps* steps, SaveSteps::Step step) {
  if (steps && steps->at) steps->at(step);
}

// Writes all of `bytes` at offset 0; on failure the errno, and how many
// bytes went in before it in *written.
int WriteAll(int fd, const std::array<unsigned char, kRecordSize>& bytes, size_t* written) {
  *written = 0;
  while (*written < bytes.size()) {
    const ssize_t n =
        pwrite(fd, bytes.data() + *written, bytes.size() - *written, static_cast<off_t>(*written));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    *written += static_cast<size_t>(n);
  }
  return 0;
}

// The kernel's protected-symlinks rule, applied in every directory: a link
// is followed only when it belongs to whoever runs the program or to the
// directory's owner. Anyone else who can write here could aim it at a file
// of ours.
std::string RefusedLink(const struct stat& link) {
  struct stat directory;
  if (stat(".", &directory) != 0) return Failure("cannot open", errno);
  if (link.st_uid == geteuid() || link.st_uid == directory.st_uid) return {};
  std::string owner = "uid " + std::to_string(link.st_uid);
  if (const struct passwd* user = getpwuid(link.st_uid)) owner = std::string(user->pw_name) + " (" + owner + ")";
  return Failure("cannot open", "it is a symbolic link owned by " + owner +
                                    ", who is neither you nor the directory's owner; not followed");
}

// After opening through a link: the name is still a link we may follow and
// still leads to the file that was opened.
bool StillLeadsTo(int fd) {
  struct stat link, target, opened;
  return lstat(kConfigFileName, &link) == 0 && S_ISLNK(link.st_mode) && RefusedLink(link).empty() &&
         stat(kConfigFileName, &target) == 0 && fstat(fd, &opened) == 0 && target.st_dev == opened.st_dev &&
         target.st_ino == opened.st_ino;
}

// An existing file: its first 174 bytes replaced, the rest and the inode
// kept, as the format promises.
std::string SaveInPlace(int fd, const std::array<unsigned char, kRecordSize>& bytes, const SaveSteps* steps) {
  struct stat info;
  if (fstat(fd, &info) != 0) {
    const int error = errno;
    close(fd);
    return Failure("cannot open", error);
  }
  if (!S_ISREG(info.st_mode)) {
    close(fd);
    return Failure("cannot open", kNotRegular);
  }
  Step(steps, SaveSteps::kOpened);
  size_t written = 0;
  if (const int error = WriteAll(fd, bytes, &written)) {
    close(fd);
    std::string message = Failure("error writing", error);
    if (written > 0) {
      message += " (only " + std::to_string(written) + " of " + std::to_string(kRecordSize) +
                 " bytes were replaced)";
    }
    return message;
  }
  Step(steps, SaveSteps::kWritten);
  if (fsync(fd) != 0) {
    const int error = errno;
    close(fd);
    return Failure("error syncing", error) + kHoldsRecord;
  }
  if (close(fd) != 0) return Failure("error closing", errno) + kHoldsRecord;
  return {};
}

enum class FirstSave { kDone, kNameTaken };

// A new file is written whole under a temporary name in the same directory
// and then linked to its name, so that no kill and no crash can leave an
// empty or partial record under it. kNameTaken: the name appeared
// meanwhile, and the file is to be written in place after all.
FirstSave SaveNew(const std::array<unsigned char, kRecordSize>& bytes, const SaveSteps* steps,
                  std::string* message) {
  std::string temporary;
  int fd = -1;
  for (unsigned attempt = 0; fd < 0; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%ld.%u", static_cast<long>(getpid()), attempt);
    temporary = std::string(".") + kConfigFileName + suffix;
    fd = open(temporary.c_str(), kOpenFlags | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (fd < 0 && (errno != EEXIST || attempt == 100)) {
      *message = Failure("cannot open", errno);
      return FirstSave::kDone;
    }
  }
  auto fail = [&](std::string text) {
    unlink(temporary.c_str());
    *message = std::move(text);
    return FirstSave::kDone;
  };
  Step(steps, SaveSteps::kOpened);
  size_t written = 0;
  if (const int error = WriteAll(fd, bytes, &written)) {
    close(fd);
    return fail(Failure("error writing", error));
  }
  Step(steps, SaveSteps::kWritten);
  if (fsync(fd) != 0) {
    const int error = errno;
    close(fd);
    return fail(Failure("error syncing", error));
  }
  if (close(fd) != 0) return fail(Failure("error closing", errno));
  // link() never replaces what has the name, a symbolic link included.
  int linked = link(temporary.c_str(), kConfigFileName);
  if (linked != 0 && (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS)) {
    // A file system without hard links: a rename that replaces nothing.
    linked = renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, kConfigFileName, RENAME_NOREPLACE);
  }
  if (linked != 0) {
    const int error = errno;
    unlink(temporary.c_str());
    if (error == EEXIST) return FirstSave::kNameTaken;
    *message = Failure("cannot create", error);
    return FirstSave::kDone;
  }
  Step(steps, SaveSteps::kLinked);
  unlink(temporary.c_str());
  // The new name, too, must reach the disk.
  const int directory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory >= 0) {
    const bool synced = fsync(directory) == 0 || errno == EINVAL;
    const int error = errno;
    close(directory);
    if (!synced) {
      *message = Failure("error syncing", error) + kHoldsRecord;
      return FirstSave::kDone;
    }
  }
  message->clear();
  return FirstSave::kDone;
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
  for (const RecordField& field : kRecordFields) {
    if (field.number) {
      const auto bits = static_cast<std::uint16_t>(this->*field.number);
      bytes[at++] = static_cast<unsigned char>(bits & 0xff);
      bytes[at++] = static_cast<unsigned char>(bits >> 8);
    } else {
      std::copy_n((this->*field.line).begin(), kLineLength, bytes.begin() + static_cast<long>(at));
      at += kLineLength;
    }
  }
  return bytes;
}

ConfigRecord ConfigRecord::FromBytes(const unsigned char* bytes) {
  ConfigRecord record;
  size_t at = 0;
  for (const RecordField& field : kRecordFields) {
    if (field.number) {
      record.*field.number = static_cast<std::int16_t>(bytes[at] | (bytes[at + 1] << 8));
      at += 2;
    } else {
      std::copy_n(bytes + at, kLineLength, (record.*field.line).begin());
      at += kLineLength;
    }
  }
  return record;
}

std::string SaveConfig(const ConfigRecord& record, const SaveSteps* steps) {
  const auto bytes = record.ToBytes();
  SaveSignalGuard guard;
  // Each turn looks at what has the name now; another turn is taken only
  // when it changed between the look and the open.
  for (int attempt = 0; attempt < 5; ++attempt) {
    struct stat name;
    if (lstat(kConfigFileName, &name) != 0) {
      if (errno != ENOENT) return Failure("cannot open", errno);
      std::string message;
      if (SaveNew(bytes, steps, &message) == FirstSave::kDone) return message;
      continue;
    }
    const bool link = S_ISLNK(name.st_mode);
    if (link) {
      std::string refused = RefusedLink(name);
      if (!refused.empty()) return refused;
    }
    const int fd = open(kConfigFileName, link ? kOpenFlags : kOpenFlags | O_NOFOLLOW);
    if (fd < 0) {
      const int error = errno;
      if (!link && (error == ELOOP || error == ENOENT)) continue;  // replaced or removed meanwhile
      // ENXIO is how a FIFO without a reader answers a non-blocking open.
      if (error == ENXIO) return Failure("cannot open", kNotRegular);
      if (link && error == ENOENT) {
        return Failure("cannot open", std::string(std::strerror(error)) + " (a symbolic link to a missing file)");
      }
      return Failure("cannot open", error);
    }
    if (link && !StillLeadsTo(fd)) {
      close(fd);
      continue;
    }
    return SaveInPlace(fd, bytes, steps);
  }
  return Failure("cannot open", "it kept changing while it was being opened");
}

}  // namespace brackwen
