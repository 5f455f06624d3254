// The record's file. An existing file is written in place, never
// truncated; a new one is written whole under a temporary name and linked
// into place; each is synced while the caller's hold keeps interruptions
// away. Reads and saves walk the path the same way (path_walk.h) and open
// the last name with O_NOFOLLOW, checked again against what the walk saw.
#include "record/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>

#include "record/path_walk.h"

namespace brackwen {
namespace {

constexpr char kNotRegular[] = "not a regular file";
// Said when the save failed after the file already held the whole record.
constexpr char kHoldsRecord[] = " (the file holds the new record, but it may not have reached the disk)";
// O_NONBLOCK keeps a FIFO without a reader (or writer) from hanging the open.
constexpr int kCommonFlags = O_NOCTTY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW;
constexpr int kWriteFlags = O_WRONLY | kCommonFlags;
// Temporary and backup names tried before giving up, and walks retried
// when the name keeps changing between the look and the open.
constexpr unsigned kTemporaryNames = 100;
constexpr int kOpenAttempts = 5;

using Bytes = std::array<unsigned char, kRecordSize>;

std::string_view View(const Bytes& bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

void Step(const SaveOptions& options, SaveSteps::Step step) {
  if (options.steps && options.steps->at) options.steps->at(step);
}

// The caller's hold, for as long as the save writes.
class Held {
 public:
  explicit Held(SaveHold* hold) : hold_(hold) {
    if (hold_) hold_->Begin();
  }
  ~Held() {
    if (hold_) hold_->End();
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

 private:
  SaveHold* hold_;
};

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

enum class Opened { kOpen, kMissing, kRefused, kChanged };

// Walks to `walk`'s name and opens what is there with `flags`, checked to
// be what the walk saw: a regular file, not a hard link that somebody else
// could have placed. kMissing: nothing has the name (place is then set for
// creating it); kChanged: it changed between the look and the open.
Opened OpenPlace(const PathWalk& walk, int flags, const SaveOptions& options, Place* place, UniqueFd* fd,
                 std::string* message) {
  if (std::string refused = walk.To(place); !refused.empty()) {
    *message = std::move(refused);
    return Opened::kRefused;
  }
  Step(options, SaveSteps::kLooked);
  if (!place->exists) return Opened::kMissing;
  if (std::string refused = walk.JudgeLinks(place->info, *place); !refused.empty()) {
    *message = std::move(refused);
    return Opened::kRefused;
  }
  fd->Reset(openat(place->directory.get(), place->name.c_str(), flags));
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
  if (!SameFile(opened, place->info)) return Opened::kChanged;
  if (!S_ISREG(opened.st_mode)) {
    *message = walk.Failure("cannot open", S_ISDIR(opened.st_mode) ? std::strerror(EISDIR) : kNotRegular);
    return Opened::kRefused;
  }
  if (std::string refused = walk.JudgeLinks(opened, *place); !refused.empty()) {
    *message = std::move(refused);
    return Opened::kRefused;
  }
  place->info = opened;
  return Opened::kOpen;
}

// The one open-for-save loop, shared by the save and the early check: each
// turn walks to what has the name now, and another turn is taken only when
// it changed between the look and the open.
template <typename Existing, typename Missing>
std::string ForSave(const PathWalk& walk, const SaveOptions& options, Existing existing, Missing missing) {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    Place place;
    UniqueFd fd;
    std::string message;
    // A backup reads what it copies through the same open file.
    const int flags = options.backup ? (kWriteFlags & ~O_WRONLY) | O_RDWR : kWriteFlags;
    switch (OpenPlace(walk, flags, options, &place, &fd, &message)) {
      case Opened::kOpen:
        return existing(place, std::move(fd));
      case Opened::kMissing:
        if (std::optional<std::string> done = missing(place)) return *done;
        continue;  // the name appeared meanwhile
      case Opened::kRefused:
        return message;
      case Opened::kChanged:
        continue;
    }
  }
  return walk.Failure("cannot open", "it kept changing while it was being opened");
}

// The file's whole content, for its backup.
int ReadFrom(int fd, std::string* content) {
  if (lseek(fd, 0, SEEK_SET) < 0) return errno;
  return ReadPieces(fd, [content](std::string_view piece) {
    content->append(piece);
    return true;
  });
}

// "20261231T140000Z": a backup's time, in UTC so that it sorts.
std::string UtcStamp() {
  const std::time_t now = std::time(nullptr);
  struct tm utc;
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  return stamp;
}

// Copies the file open at `fd` beside the name as it was given, created
// afresh (O_EXCL, O_NOFOLLOW) from the walked directory, so nothing planted
// under such a name is ever written.
std::string Backup(const PathWalk& walk, int fd, const struct stat& info, std::string* backup_name) {
  Place beside;
  if (std::string refused = walk.To(&beside, LastLink::kStop); !refused.empty()) return refused;
  std::string content;
  if (const int error = ReadFrom(fd, &content)) return walk.Failure("error reading", error);
  const std::string stamp = UtcStamp();
  for (unsigned attempt = 0; attempt <= kTemporaryNames; ++attempt) {
    // Appended piece by piece: GCC 12 at -O2 misreads the chain of temporaries.
    std::string suffix = ".";
    suffix += stamp;
    if (attempt) suffix.append(".").append(std::to_string(attempt));
    suffix += '~';
    const std::string name = beside.name + suffix;
    UniqueFd copy(openat(beside.directory.get(), name.c_str(), kWriteFlags | O_CREAT | O_EXCL, 0600));
    if (!copy) {
      if (errno == EEXIST) continue;
      return "cannot create " + walk.path() + suffix + ": " + std::strerror(errno);
    }
    const std::string shown = walk.path() + suffix;
    auto fail = [&](const char* step, int error) {
      unlinkat(beside.directory.get(), name.c_str(), 0);
      return std::string(step) + " " + shown + ": " + std::strerror(error);
    };
    if (fchmod(copy.get(), info.st_mode & 07777) != 0) return fail("cannot create", errno);
    if (const int error = WriteAll(copy.get(), content)) return fail("error writing", error);
    if (fsync(copy.get()) != 0) return fail("error syncing", errno);
    if (copy.Close() != 0) return fail("error closing", errno);
    if (backup_name) *backup_name = shown;
    return {};
  }
  return "cannot create " + walk.path() + "." + stamp + "~: every name is taken";
}

// An existing file: its first 174 bytes replaced, the rest and the inode
// kept, as the format promises.
std::string SaveInPlace(const PathWalk& walk, UniqueFd fd, const struct stat& info, const Bytes& bytes,
                        const SaveOptions& options) {
  if (options.backup) {
    if (std::string failed = Backup(walk, fd.get(), info, options.backup_name); !failed.empty()) return failed;
  }
  Step(options, SaveSteps::kOpened);
  size_t written = 0;
  if (const int error = WriteAll(fd.get(), View(bytes), 0, &written)) {
    std::string message = walk.Failure("error writing", error);
    if (written > 0) {
      message += " (only " + std::to_string(written) + " of " + std::to_string(kRecordSize) + " bytes were replaced)";
    }
    return message;
  }
  Step(options, SaveSteps::kWritten);
  if (fsync(fd.get()) != 0) return walk.Failure("error syncing", errno) + kHoldsRecord;
  if (fd.Close() != 0) return walk.Failure("error closing", errno) + kHoldsRecord;
  return {};
}

// A private file under a fresh name beside the record's; O_EXCL and
// O_NOFOLLOW, so nothing planted under such a name is ever opened.
UniqueFd CreateTemporary(const PathWalk& walk, const Place& place, std::string* temporary, std::string* message) {
  for (unsigned attempt = 0;; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%ld.%u", static_cast<long>(getpid()), attempt);
    *temporary = "." + place.name + suffix;
    UniqueFd fd(openat(place.directory.get(), temporary->c_str(), kWriteFlags | O_CREAT | O_EXCL, 0666));
    if (fd) return fd;
    if (errno != EEXIST || attempt == kTemporaryNames) {
      *message = walk.Failure("cannot open", errno);
      return fd;
    }
  }
}

// A new file is written whole under a temporary name in the same directory
// and then linked to its name, so that no kill and no crash can leave an
// empty or partial record under it. Nothing when the name appeared
// meanwhile, and the file is to be written in place after all.
std::optional<std::string> SaveNew(const PathWalk& walk, const Place& place, const Bytes& bytes,
                                   const SaveOptions& options) {
  const int directory = place.directory.get();
  std::string temporary;
  std::string message;
  UniqueFd fd = CreateTemporary(walk, place, &temporary, &message);
  if (!fd) return message;
  auto fail = [&](std::string text) {
    unlinkat(directory, temporary.c_str(), 0);
    return text;
  };
  Step(options, SaveSteps::kOpened);
  if (const int error = WriteAll(fd.get(), View(bytes), 0)) return fail(walk.Failure("error writing", error));
  Step(options, SaveSteps::kWritten);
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
    if (error == EEXIST) return std::nullopt;
    return walk.Failure("cannot create", error);
  }
  Step(options, SaveSteps::kLinked);
  unlinkat(directory, temporary.c_str(), 0);
  // The new name, too, must reach the disk. A directory that may be
  // searched but not read cannot be synced; the file itself was.
  UniqueFd readable(openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (readable && fsync(readable.get()) != 0 && errno != EINVAL) {
    return walk.Failure("error syncing", errno) + kHoldsRecord;
  }
  return std::string();
}

}  // namespace

std::string SaveConfig(const ConfigRecord& record, const std::string& path, const SaveOptions& options) {
  const Bytes bytes = record.ToBytes();
  const PathWalk walk(path);
  const Held held(options.hold);
  return ForSave(
      walk, options,
      [&](const Place& place, UniqueFd fd) { return SaveInPlace(walk, std::move(fd), place.info, bytes, options); },
      [&](const Place& place) { return SaveNew(walk, place, bytes, options); });
}

std::string CheckSavable(const std::string& path) {
  const PathWalk walk(path);
  return ForSave(
      walk, {}, [](const Place&, UniqueFd) { return std::string(); },
      [&](const Place& place) -> std::optional<std::string> {
        std::string temporary;
        std::string message;
        if (UniqueFd fd = CreateTemporary(walk, place, &temporary, &message)) {
          unlinkat(place.directory.get(), temporary.c_str(), 0);
        }
        return message;
      });
}

StoredRecord ReadStoredRecord(const std::string& path) {
  const PathWalk walk(path);
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    Place place;
    UniqueFd fd;
    StoredRecord stored;
    switch (OpenPlace(walk, O_RDONLY | kCommonFlags, {}, &place, &fd, &stored.error)) {
      case Opened::kOpen:
        return ReadStoredRecord(fd.get(), path, true);
      case Opened::kMissing:
        stored.state = StoredRecord::State::kMissing;
        stored.error = walk.Failure("cannot open", ENOENT);
        return stored;
      case Opened::kRefused:
        return stored;
      case Opened::kChanged:
        continue;
    }
  }
  StoredRecord stored;
  stored.error = walk.Failure("cannot open", "it kept changing while it was being opened");
  return stored;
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
  const int error = ReadPieces(fd, [&stored](std::string_view piece) {
    stored.size += piece.size();
    if (stored.head.size() < kRecordSize) stored.head.append(piece.substr(0, kRecordSize - stored.head.size()));
    return true;
  });
  if (error) {
    stored.error = "error reading " + name + ": " + std::strerror(error);
    return stored;
  }
  stored.state = StoredRecord::State::kRead;
  return stored;
}

SaveResult SaveIfChanged(const ConfigRecord& record, const std::string& path, const SaveOptions& options,
                         StoredRecord before) {
  SaveResult result;
  result.before = std::move(before);
  // Links are judged first: a refusal stands even where nothing would change.
  if (result.before.state == StoredRecord::State::kFailed) {
    result.error = result.before.error;
    return result;
  }
  if (result.before.Whole() && result.before.Record().ToBytes() == record.ToBytes()) {
    result.outcome = SaveResult::Outcome::kUnchanged;
    return result;
  }
  SaveOptions with_name = options;
  with_name.backup_name = &result.backup_name;
  result.error = SaveConfig(record, path, with_name);
  if (result.error.empty()) result.outcome = SaveResult::Outcome::kWritten;
  return result;
}

}  // namespace brackwen
