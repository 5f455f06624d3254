// The writes. A backup is created afresh beside the name as given; an
// existing record is written in place and synced; a new one is locked
// before it has its name, so that a writer finding the name taken waits
// and then sees one file of one link.
#include "record/record_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>

#include "record/record_open.h"

namespace brackwen {
namespace {

// Temporary names tried before giving up.
constexpr unsigned kTemporaryNames = 100;

std::string_view View(const Bytes& bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

// "20261231T140000Z": a backup's time, in UTC so that it sorts.
std::string UtcStamp() {
  const std::time_t now = std::time(nullptr);
  struct tm utc;
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  return stamp;
}

// Six letters and digits, as mkstemp makes them.
std::string RandomLetters() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::random_device device;
  std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
  std::string letters;
  for (int i = 0; i < 6; ++i) letters += kLetters[pick(device)];
  return letters;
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

}  // namespace

// Copies `content`, the bytes the write replaces, beside the name as it
// was given, created afresh (O_EXCL, O_NOFOLLOW) from the walked
// directory, so nothing planted under such a name is ever written. When
// the stamped name is taken, random ones are tried until one is free:
// neither names planted ahead nor many backups in one second stop it.
Status Backup(const PathWalk& walk, std::string_view content, const struct stat& info, std::string* backup_name) {
  Place beside;
  if (Status walked = walk.To(&beside, LastLink::kStop); !walked.ok()) return walked;
  const std::string stamp = UtcStamp();
  for (unsigned attempt = 0;; ++attempt) {
    // Appended piece by piece: GCC 12 at -O2 misreads the chain of temporaries.
    std::string suffix = ".";
    suffix += stamp;
    if (attempt) suffix.append(".").append(RandomLetters());
    suffix += '~';
    const std::string name = beside.name + suffix;
    UniqueFd copy(openat(beside.directory.get(), name.c_str(), kWriteFlags | O_CREAT | O_EXCL, 0600));
    if (!copy) {
      // Some 56 billion names: only a directory that is full runs out.
      if (errno == EEXIST && attempt < 1000) continue;
      return Status::Failed("cannot create " + walk.path() + suffix + ": " + std::strerror(errno));
    }
    const std::string shown = walk.path() + suffix;
    auto fail = [&](const char* step, int error) {
      unlinkat(beside.directory.get(), name.c_str(), 0);
      return Status::Failed(std::string(step) + " " + shown + ": " + std::strerror(error));
    };
    if (fchmod(copy.get(), info.st_mode & 07777) != 0) return fail("cannot create", errno);
    if (const int error = WriteAll(copy.get(), content)) return fail("error writing", error);
    if (fsync(copy.get()) != 0) return fail("error syncing", errno);
    if (copy.Close() != 0) return fail("error closing", errno);
    if (backup_name) *backup_name = shown;
    return Status::Ok();
  }
}

// An existing file: its first 174 bytes replaced, the rest and the inode
// kept, as the format promises.
Status WriteInPlace(const PathWalk& walk, UniqueFd fd, const Bytes& bytes, const SaveOptions& options) {
  Step(options, SaveSteps::kOpened);
  size_t written = 0;
  if (const int error = WriteAll(fd.get(), View(bytes), 0, &written)) {
    std::string message = walk.Failure("error writing", error);
    if (written > 0) {
      message += " (only " + std::to_string(written) + " of " + std::to_string(kRecordSize) + " bytes were replaced)";
    }
    return Status::Failed(message);
  }
  Step(options, SaveSteps::kWritten);
  if (fsync(fd.get()) != 0) return Status::Failed(walk.Failure("error syncing", errno) + kHoldsRecord);
  if (fd.Close() != 0) return Status::Failed(walk.Failure("error closing", errno) + kHoldsRecord);
  return Status::Ok();
}

// A new file is written whole under a temporary name in the same directory
// and then linked to its name, so that no kill and no crash can leave an
// empty or partial record under it. It is locked before it has the name and
// loses its temporary name before the lock goes, so a writer that finds
// the name taken waits, and then sees one file of one link. kNameTaken:
// another writer gave the name a file meanwhile.
NewFile WriteNew(const PathWalk& walk, const Place& place, const Bytes& bytes, const SaveOptions& options,
                 SaveResult* result) {
  const int directory = place.directory.get();
  std::string temporary;
  std::string message;
  UniqueFd fd = CreateTemporary(walk, place, &temporary, &message);
  if (!fd) return {NewFile::Outcome::kFailed, message};
  auto fail = [&](std::string text) {
    unlinkat(directory, temporary.c_str(), 0);
    return NewFile{NewFile::Outcome::kFailed, std::move(text)};
  };
  const LockResult locked = LockFile(fd.get(), LockKind::kExclusive);
  if (locked.state == LockResult::State::kUnsupported) {
    result->note = NoLockNote(walk);
  } else if (locked.state != LockResult::State::kLocked) {
    return fail(LockFailure(walk, locked, {}));
  }
  Step(options, SaveSteps::kOpened);
  if (const int error = WriteAll(fd.get(), View(bytes), 0)) return fail(walk.Failure("error writing", error));
  Step(options, SaveSteps::kWritten);
  if (fsync(fd.get()) != 0) return fail(walk.Failure("error syncing", errno));
  // link() never replaces what has the name, a symbolic link included.
  int linked = linkat(directory, temporary.c_str(), directory, place.name.c_str(), 0);
  if (linked != 0 && (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS)) {
    // A file system without hard links: a rename that replaces nothing.
    linked = renameat2(directory, temporary.c_str(), directory, place.name.c_str(), RENAME_NOREPLACE);
  }
  if (linked != 0) {
    const int error = errno;
    unlinkat(directory, temporary.c_str(), 0);
    if (error == EEXIST) return {NewFile::Outcome::kNameTaken, {}};
    return {NewFile::Outcome::kFailed, walk.Failure("cannot create", error)};
  }
  Step(options, SaveSteps::kLinked);
  unlinkat(directory, temporary.c_str(), 0);
  if (fd.Close() != 0) return {NewFile::Outcome::kFailed, walk.Failure("error closing", errno) + kHoldsRecord};
  // The new name, too, must reach the disk. A directory that may be
  // searched but not read cannot be synced; the file itself was.
  UniqueFd readable(openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (readable && fsync(readable.get()) != 0 && errno != EINVAL) {
    return {NewFile::Outcome::kFailed, walk.Failure("error syncing", errno) + kHoldsRecord};
  }
  return {NewFile::Outcome::kWritten, {}};
}

// The early check's and a dry run's trial of a new file: made and removed.
Status TryTemporary(const PathWalk& walk, const Place& place) {
  std::string temporary;
  std::string message;
  UniqueFd fd = CreateTemporary(walk, place, &temporary, &message);
  if (!fd) return Status::Failed(message);
  unlinkat(place.directory.get(), temporary.c_str(), 0);
  return Status::Ok();
}

}  // namespace brackwen
