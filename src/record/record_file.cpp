// The record's file. A path is walked one name at a time from a directory
// that is held open, so nothing can be swapped in behind a check: every
// symbolic link is read and judged by the owner rule before it is followed,
// and the last name is opened with O_NOFOLLOW and checked again against what
// the walk saw. An existing file is written in place, never truncated; a new
// one is written whole under a temporary name and linked into place; each is
// synced, with the signals that can wait held off.
#include "record/record_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>

namespace brackwen {
namespace {

constexpr char kNotRegular[] = "not a regular file";
// Said when the save failed after the file already held the whole record.
constexpr char kHoldsRecord[] = " (the file holds the new record, but it may not have reached the disk)";
// O_NONBLOCK keeps a FIFO without a reader from hanging the open.
constexpr int kOpenFlags = O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW;
// As the kernel's own limit on the links one lookup follows.
constexpr int kMaxLinks = 40;
// Temporary names tried before giving up, and walks retried when the name
// keeps changing between the look and the open.
constexpr unsigned kTemporaryNames = 100;
constexpr int kOpenAttempts = 5;
// The crash signals: blocking them would only delay the crash past the
// restore of the terminal.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

using Bytes = std::array<unsigned char, kRecordSize>;

// Keeps every signal that can wait away while the record is written, so a
// save once begun completes. SIGXFSZ is ignored instead, so that a file size
// limit shows as a write error to report, not a silent death.
class SaveSignalGuard {
 public:
  SaveSignalGuard() {
    sigset_t blocked;
    sigfillset(&blocked);
    sigdelset(&blocked, SIGXFSZ);
    for (int sig : kCrashSignals) sigdelset(&blocked, sig);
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

void Step(const SaveSteps* steps, SaveSteps::Step step) {
  if (steps && steps->at) steps->at(step);
}

// Where a path leads: the directory that holds its last name, open, and
// that name. The walk follows links; the last name itself is not followed
// unless it is a link, which the walk follows too.
struct Place {
  UniqueFd directory;
  struct stat directory_info {};
  std::string name;
  struct stat info {};  // of the last name, not followed
  bool exists = false;
};

std::string OwnerName(uid_t uid) {
  std::string owner = "uid " + std::to_string(uid);
  if (const struct passwd* user = getpwuid(uid)) owner = std::string(user->pw_name) + " (" + owner + ")";
  return owner;
}

class Walk {
 public:
  explicit Walk(const std::string& path) : path_(path) {}

  std::string Failure(const char* step, const std::string& reason) const {
    return std::string(step) + " " + path_ + ": " + reason;
  }
  std::string Failure(const char* step, int error) const { return Failure(step, std::strerror(error)); }

  // Walks to the last name. An error message when a link is refused or a
  // directory on the way cannot be entered.
  std::string To(Place* place) const {
    std::deque<std::string> names;
    Push(path_, names);
    UniqueFd directory(open(path_.starts_with('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!directory) return Failure("cannot open", errno);
    std::string shown = path_.starts_with('/') ? "/" : "";
    int links = 0;
    bool followed = false;  // a link was followed on the way
    if (names.empty()) names.push_back(".");
    while (!names.empty()) {
      const std::string name = names.front();
      names.pop_front();
      const bool last = names.empty();
      struct stat info;
      if (fstatat(directory.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT && last) {
          if (followed)
            return Failure("cannot open", std::string(std::strerror(ENOENT)) + " (a symbolic link to a missing file)");
          return Finish(std::move(directory), name, nullptr, place);
        }
        return Failure("cannot open", errno);
      }
      if (S_ISLNK(info.st_mode)) {
        struct stat holder;
        if (fstat(directory.get(), &holder) != 0) return Failure("cannot open", errno);
        const std::string link = Joined(shown, name);
        // The kernel's protected-symlinks rule, in every directory: anyone
        // else who can write here could aim the link at a file of ours.
        if (info.st_uid != geteuid() && info.st_uid != holder.st_uid) {
          const std::string which = link == path_ ? "it" : "'" + link + "'";
          return Failure("cannot open", which + " is a symbolic link owned by " + OwnerName(info.st_uid) +
                                            ", who is neither you nor the directory's owner; not followed");
        }
        if (++links > kMaxLinks) return Failure("cannot open", ELOOP);
        char target[PATH_MAX];
        const ssize_t length = readlinkat(directory.get(), name.c_str(), target, sizeof target - 1);
        if (length < 0) return Failure("cannot open", errno);
        const std::string to(target, static_cast<size_t>(length));
        std::deque<std::string> more;
        Push(to, more);
        if (more.empty() && last) more.push_back(".");
        names.insert(names.begin(), more.begin(), more.end());
        if (to.starts_with('/')) {
          directory = UniqueFd(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
          if (!directory) return Failure("cannot open", errno);
          shown = "/";
        }
        followed = true;
        continue;
      }
      if (last) return Finish(std::move(directory), name, &info, place);
      UniqueFd next(openat(directory.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!next) return Failure("cannot open", errno);
      directory = std::move(next);
      shown = Joined(shown, name);
    }
    return Failure("cannot open", ENOENT);
  }

 private:
  // A name in a directory as the user would write the path.
  static std::string Joined(const std::string& directory, const std::string& name) {
    return directory.empty() || directory == "/" ? directory + name : directory + "/" + name;
  }

  static void Push(const std::string& path, std::deque<std::string>& names) {
    size_t at = 0;
    while (at <= path.size()) {
      size_t end = path.find('/', at);
      if (end == std::string::npos) end = path.size();
      const std::string name = path.substr(at, end - at);
      if (!name.empty() && name != ".") names.push_back(name);
      at = end + 1;
    }
    // "dir/" and "dir/." name the directory itself.
    if (!names.empty() && (path.ends_with('/') || path.ends_with("/."))) names.push_back(".");
  }

  std::string Finish(UniqueFd directory, const std::string& name, const struct stat* info, Place* place) const {
    if (fstat(directory.get(), &place->directory_info) != 0) return Failure("cannot open", errno);
    place->directory = std::move(directory);
    place->name = name;
    place->exists = info != nullptr;
    if (info) place->info = *info;
    return {};
  }

  const std::string& path_;
};

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

enum class Opened { kOpen, kRefused, kChanged };

// The kernel's protected-hardlinks rule, applied everywhere: whoever could
// write this directory could have linked another user's file here.
bool ForeignHardLink(const struct stat& file, const Place& place) {
  return file.st_nlink > 1 && file.st_uid != geteuid() && file.st_uid != place.directory_info.st_uid;
}

std::string RefusedHardLink(const Walk& walk, const struct stat& file) {
  return walk.Failure("cannot open", "it is a hard link to a file of " + OwnerName(file.st_uid) +
                                         ", who is neither you nor the directory's owner; not written");
}

// Opens the existing file the walk found, for writing and without
// following a link, and checks that it is still what the walk saw: a
// regular file, not another user's hard link.
Opened OpenExisting(const Walk& walk, const Place& place, UniqueFd* fd, std::string* message) {
  if (S_ISREG(place.info.st_mode) && ForeignHardLink(place.info, place)) {
    *message = RefusedHardLink(walk, place.info);
    return Opened::kRefused;
  }
  fd->Reset(openat(place.directory.get(), place.name.c_str(), kOpenFlags));
  if (!*fd) {
    const int error = errno;
    if (error == ELOOP || error == ENOENT) return Opened::kChanged;  // replaced or removed meanwhile
    // ENXIO is how a FIFO without a reader answers a non-blocking open.
    *message = walk.Failure("cannot open", error == ENXIO ? kNotRegular : std::strerror(error));
    return Opened::kRefused;
  }
  struct stat opened;
  if (fstat(fd->get(), &opened) != 0) {
    *message = walk.Failure("cannot open", errno);
    return Opened::kRefused;
  }
  if (!SameFile(opened, place.info)) return Opened::kChanged;
  if (!S_ISREG(opened.st_mode)) {
    *message = walk.Failure("cannot open", S_ISDIR(opened.st_mode) ? std::strerror(EISDIR) : kNotRegular);
    return Opened::kRefused;
  }
  if (ForeignHardLink(opened, place)) {
    *message = RefusedHardLink(walk, opened);
    return Opened::kRefused;
  }
  return Opened::kOpen;
}

// Writes all of `bytes` at offset 0; on failure the errno, and how many
// bytes went in before it in *written.
int WriteAll(int fd, const Bytes& bytes, size_t* written) {
  *written = 0;
  while (*written < bytes.size()) {
    const ssize_t n = pwrite(fd, bytes.data() + *written, bytes.size() - *written, static_cast<off_t>(*written));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    *written += static_cast<size_t>(n);
  }
  return 0;
}

// An existing file: its first 174 bytes replaced, the rest and the inode
// kept, as the format promises.
std::string SaveInPlace(const Walk& walk, UniqueFd fd, const Bytes& bytes, const SaveSteps* steps) {
  Step(steps, SaveSteps::kOpened);
  size_t written = 0;
  if (const int error = WriteAll(fd.get(), bytes, &written)) {
    std::string message = walk.Failure("error writing", error);
    if (written > 0) {
      message += " (only " + std::to_string(written) + " of " + std::to_string(kRecordSize) + " bytes were replaced)";
    }
    return message;
  }
  Step(steps, SaveSteps::kWritten);
  if (fsync(fd.get()) != 0) return walk.Failure("error syncing", errno) + kHoldsRecord;
  if (fd.Close() != 0) return walk.Failure("error closing", errno) + kHoldsRecord;
  return {};
}

// A private file under a fresh name beside the record's; O_EXCL and
// O_NOFOLLOW, so nothing planted under such a name is ever opened.
UniqueFd CreateTemporary(const Walk& walk, const Place& place, std::string* temporary, std::string* message) {
  for (unsigned attempt = 0;; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%ld.%u", static_cast<long>(getpid()), attempt);
    *temporary = "." + place.name + suffix;
    UniqueFd fd(openat(place.directory.get(), temporary->c_str(), kOpenFlags | O_CREAT | O_EXCL, 0666));
    if (fd) return fd;
    if (errno != EEXIST || attempt == kTemporaryNames) {
      *message = walk.Failure("cannot open", errno);
      return fd;
    }
  }
}

enum class FirstSave { kDone, kNameTaken };

// A new file is written whole under a temporary name in the same directory
// and then linked to its name, so that no kill and no crash can leave an
// empty or partial record under it. kNameTaken: the name appeared
// meanwhile, and the file is to be written in place after all.
FirstSave SaveNew(const Walk& walk, const Place& place, const Bytes& bytes, const SaveSteps* steps,
                  std::string* message) {
  const int directory = place.directory.get();
  std::string temporary;
  UniqueFd fd = CreateTemporary(walk, place, &temporary, message);
  if (!fd) return FirstSave::kDone;
  auto fail = [&](std::string text) {
    unlinkat(directory, temporary.c_str(), 0);
    *message = std::move(text);
    return FirstSave::kDone;
  };
  Step(steps, SaveSteps::kOpened);
  size_t written = 0;
  if (const int error = WriteAll(fd.get(), bytes, &written)) return fail(walk.Failure("error writing", error));
  Step(steps, SaveSteps::kWritten);
  if (fsync(fd.get()) != 0) return fail(walk.Failure("error syncing", errno));
  if (fd.Close() != 0) return fail(walk.Failure("error closing", errno));
  // link() never replaces what has the name, a symbolic link included.
  int linked = linkat(directory, temporary.c_str(), directory, place.name.c_str(), 0);
  if (linked != 0 && (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS)) {
    // A file system without hard links: a rename that replaces nothing.
    linked = renameat2(directory, temporary.c_str(), directory, place.name.c_str(), RENAME_NOREPLACE);
  }
  if (linked != 0) {
    const int error = errno;
    unlinkat(directory, temporary.c_str(), 0);
    if (error == EEXIST) return FirstSave::kNameTaken;
    *message = walk.Failure("cannot create", error);
    return FirstSave::kDone;
  }
  Step(steps, SaveSteps::kLinked);
  unlinkat(directory, temporary.c_str(), 0);
  // The new name, too, must reach the disk. A directory that may be
  // searched but not read cannot be synced; the file itself was.
  UniqueFd readable(openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (readable && fsync(readable.get()) != 0 && errno != EINVAL) {
    *message = walk.Failure("error syncing", errno) + kHoldsRecord;
    return FirstSave::kDone;
  }
  message->clear();
  return FirstSave::kDone;
}

}  // namespace

std::string SaveConfig(const ConfigRecord& record, const std::string& path, const SaveSteps* steps) {
  const Bytes bytes = record.ToBytes();
  const Walk walk(path);
  SaveSignalGuard guard;
  // Each turn walks to what has the name now; another turn is taken only
  // when it changed between the look and the open.
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    Place place;
    if (std::string refused = walk.To(&place); !refused.empty()) return refused;
    Step(steps, SaveSteps::kLooked);
    if (!place.exists) {
      std::string message;
      if (SaveNew(walk, place, bytes, steps, &message) == FirstSave::kDone) return message;
      continue;
    }
    UniqueFd fd;
    std::string message;
    switch (OpenExisting(walk, place, &fd, &message)) {
      case Opened::kOpen:
        return SaveInPlace(walk, std::move(fd), bytes, steps);
      case Opened::kRefused:
        return message;
      case Opened::kChanged:
        continue;
    }
  }
  return walk.Failure("cannot open", "it kept changing while it was being opened");
}

std::string CheckSavable(const std::string& path) {
  const Walk walk(path);
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    Place place;
    if (std::string refused = walk.To(&place); !refused.empty()) return refused;
    std::string message;
    if (!place.exists) {
      std::string temporary;
      UniqueFd fd = CreateTemporary(walk, place, &temporary, &message);
      if (fd) unlinkat(place.directory.get(), temporary.c_str(), 0);
      return message;
    }
    UniqueFd fd;
    switch (OpenExisting(walk, place, &fd, &message)) {
      case Opened::kOpen:
        return {};
      case Opened::kRefused:
        return message;
      case Opened::kChanged:
        continue;
    }
  }
  return walk.Failure("cannot open", "it kept changing while it was being opened");
}

StoredRecord ReadStoredRecord(const std::string& path) {
  // O_NONBLOCK: a FIFO without a writer must not hang the open.
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) {
    StoredRecord stored;
    if (errno == ENOENT) stored.state = StoredRecord::State::kMissing;
    stored.error = "cannot open " + path + ": " + std::strerror(errno);
    return stored;
  }
  return ReadStoredRecord(fd.get(), path, true);
}

StoredRecord ReadStoredRecord(int fd, const std::string& name, bool regular_only) {
  StoredRecord stored;
  auto failed = [&](const std::string& reason) {
    stored.error = "cannot open " + name + ": " + reason;
    return stored;
  };
  struct stat info;
  if (fstat(fd, &info) != 0) return failed(std::strerror(errno));
  if (S_ISDIR(info.st_mode)) return failed(std::strerror(EISDIR));
  if (regular_only && !S_ISREG(info.st_mode)) return failed(kNotRegular);
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      stored.error = "error reading " + name + ": " + std::strerror(errno);
      return stored;
    }
    if (n == 0) break;
    const auto got = static_cast<size_t>(n);
    stored.size += got;
    if (stored.head.size() < kRecordSize) stored.head.append(buffer, std::min(got, kRecordSize - stored.head.size()));
  }
  stored.state = StoredRecord::State::kRead;
  return stored;
}

}  // namespace brackwen
