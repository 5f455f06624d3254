// The record's file. Every write opens the file that has the name, locks
// it, and only then reads what it compares, backs up or keeps, so that two
// writers never decide from the same bytes. An existing file is written in
// place, never truncated; a new one is written whole under a temporary
// name, locked before it is linked into place; each is synced while the
// caller's hold keeps interruptions away. Reads and saves walk the path the
// same way (path_walk.h) and open the last name with O_NOFOLLOW, checked
// again against what the walk saw once the lock is held.
#include "record/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>

#include "record/path_walk.h"

namespace brackwen {
namespace {

constexpr char kNotRegular[] = "not a regular file";
// Said when the save failed after the file already held the whole record.
constexpr char kHoldsRecord[] = " (the file holds the new record, but it may not have reached the disk)";
// O_NONBLOCK keeps a FIFO without a reader (or writer) from hanging the open.
constexpr int kCommonFlags = O_NOCTTY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW;
constexpr int kWriteFlags = O_WRONLY | kCommonFlags;
// Temporary names tried before giving up, and walks retried when the name
// keeps changing between the look and the open (a racing user's swaps).
constexpr unsigned kTemporaryNames = 100;
constexpr int kOpenAttempts = 50;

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
// be what the walk saw and a regular file. kMissing: nothing has the name
// (place is then set for creating it); kChanged: it changed between the
// look and the open. Hard links are judged once the file is locked.
Opened OpenPlace(const PathWalk& walk, int flags, const SaveOptions& options, Place* place, UniqueFd* fd,
                 std::string* message, int* open_error = nullptr) {
  if (std::string refused = walk.To(place); !refused.empty()) {
    *message = std::move(refused);
    return Opened::kRefused;
  }
  Step(options, SaveSteps::kLooked);
  if (!place->exists) return Opened::kMissing;
  fd->Reset(openat(place->directory.get(), place->name.c_str(), flags));
  if (!*fd) {
    const int error = errno;
    if (open_error) *open_error = error;
    // A link where the file was: the next walk judges it as that link.
    if (error == ELOOP || error == ENOENT) return Opened::kChanged;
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
  place->info = opened;
  return Opened::kOpen;
}

// What a lock that could not be had means for the caller.
std::string LockFailure(const PathWalk& walk, const LockResult& locked, const LockWait& wait) {
  if (locked.state == LockResult::State::kTimedOut) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait.limit).count();
    return walk.path() + " is locked by another process (waited " + std::to_string(seconds) + " s)";
  }
  return walk.Failure("cannot lock", locked.error);
}

std::string NoLockNote(const PathWalk& walk) {
  return walk.path() + ": this file system cannot lock; written without a lock";
}

// Once the lock is held: the name still leads to the locked file (nobody
// put another file there while we waited), and its links, counted now that
// a first save's moment of two names is over, are judged.
Opened Recheck(const PathWalk& walk, Place* place, int fd, std::string* message) {
  struct stat now;
  struct stat named;
  if (fstat(fd, &now) != 0) {
    *message = walk.Failure("cannot open", errno);
    return Opened::kRefused;
  }
  if (fstatat(place->directory.get(), place->name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(now, named)) {
    return Opened::kChanged;
  }
  if (std::string refused = walk.JudgeLinks(now, *place); !refused.empty()) {
    *message = std::move(refused);
    return Opened::kRefused;
  }
  place->info = now;
  return Opened::kOpen;
}

// The file's bytes from where it stands (an open's offset 0): its first
// 174 and its size always, the whole of it when `whole` is given (for a
// backup). 0, or the errno of the read that failed.
int ReadHead(int fd, StoredRecord* stored, std::string* whole = nullptr) {
  return ReadPieces(fd, [&](std::string_view piece) {
    stored->size += piece.size();
    if (stored->head.size() < kRecordSize) stored->head.append(piece.substr(0, kRecordSize - stored->head.size()));
    if (whole) whole->append(piece);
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

// Six letters and digits, as mkstemp makes them.
std::string RandomLetters() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::random_device device;
  std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
  std::string letters;
  for (int i = 0; i < 6; ++i) letters += kLetters[pick(device)];
  return letters;
}

// Copies `content`, the bytes the write replaces, beside the name as it
// was given, created afresh (O_EXCL, O_NOFOLLOW) from the walked
// directory, so nothing planted under such a name is ever written. When
// the stamped name is taken, random ones are tried until one is free:
// neither names planted ahead nor many backups in one second stop it.
std::string Backup(const PathWalk& walk, std::string_view content, const struct stat& info, std::string* backup_name) {
  Place beside;
  if (std::string refused = walk.To(&beside, LastLink::kStop); !refused.empty()) return refused;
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
}

// An existing file: its first 174 bytes replaced, the rest and the inode
// kept, as the format promises.
std::string WriteInPlace(const PathWalk& walk, UniqueFd fd, const Bytes& bytes, const SaveOptions& options) {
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

// How a first save ended.
struct NewFile {
  enum class Outcome { kWritten, kNameTaken, kFailed } outcome;
  std::string error;
};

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
std::string TryTemporary(const PathWalk& walk, const Place& place) {
  std::string temporary;
  std::string message;
  if (UniqueFd fd = CreateTemporary(walk, place, &temporary, &message)) {
    unlinkat(place.directory.get(), temporary.c_str(), 0);
  }
  return message;
}

// How one turn of the update went: done (the result says how), or another
// turn, because the name changed under us.
enum class Next { kDone, kAgain };

// How an existing record is opened. A write compares and keeps, so it
// reads too; a record that cannot be opened for writing (a read-only file,
// a read-only file system) is still read under a shared lock, since a run
// that would change nothing succeeds for a user who may only read; and the
// dialogue's save, which compares nothing, can write a file it may not read.
enum class Access { kReadWrite, kReadOnly, kWriteOnly };

class Update {
 public:
  Update(const std::string& path, const Decide& decide, const SaveOptions& options)
      : walk_(path), decide_(decide), options_(options) {}

  SaveResult Run() {
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
      result_ = {};
      if (TakeTurn() == Next::kDone) return std::move(result_);
    }
    Fail(walk_.Failure("cannot open", "it kept changing while it was being opened"));
    return std::move(result_);
  }

 private:
  Next TakeTurn() {
    Place place;
    UniqueFd fd;
    std::string message;
    Access access = Access::kReadWrite;
    int open_error = 0;
    Opened opened = OpenPlace(walk_, O_RDWR | kCommonFlags, options_, &place, &fd, &message, &open_error);
    if (opened == Opened::kRefused && (open_error == EACCES || open_error == EROFS || open_error == ETXTBSY)) {
      write_error_ = message;
      access = options_.only_if_changed ? Access::kReadOnly : Access::kWriteOnly;
      const int flags = access == Access::kReadOnly ? O_RDONLY : O_WRONLY;
      opened = OpenPlace(walk_, flags | kCommonFlags, options_, &place, &fd, &message, &open_error);
      // The read-only open's own refusal says less than the write's.
      if (opened == Opened::kRefused && open_error) message = write_error_;
    }
    switch (opened) {
      case Opened::kOpen:
        return Existing(place, std::move(fd), access);
      case Opened::kMissing:
        return Missing(place);
      case Opened::kRefused:
        Fail(std::move(message));
        return Next::kDone;
      case Opened::kChanged:
        return Next::kAgain;
    }
    return Next::kAgain;
  }

  Next Existing(Place& place, UniqueFd fd, Access access) {
    const LockResult locked =
        LockFile(fd.get(), access == Access::kReadOnly ? LockKind::kShared : LockKind::kExclusive, options_.wait);
    switch (locked.state) {
      case LockResult::State::kLocked:
        break;
      case LockResult::State::kUnsupported:
        result_.note = NoLockNote(walk_);
        break;
      case LockResult::State::kStopped:
        result_.outcome = SaveResult::Outcome::kStopped;
        return Next::kDone;
      case LockResult::State::kTimedOut:
      case LockResult::State::kFailed:
        Fail(LockFailure(walk_, locked, options_.wait));
        return Next::kDone;
    }
    Step(options_, SaveSteps::kLocked);
    std::string message;
    switch (Recheck(walk_, &place, fd.get(), &message)) {
      case Opened::kOpen:
        break;
      case Opened::kChanged:
        return Next::kAgain;
      case Opened::kMissing:
      case Opened::kRefused:
        Fail(std::move(message));
        return Next::kDone;
    }
    // The bytes the write replaces, read under the lock: what a backup holds.
    std::string content;
    result_.before.state = StoredRecord::State::kRead;
    if (access != Access::kWriteOnly) {
      if (const int error = ReadHead(fd.get(), &result_.before, options_.backup ? &content : nullptr)) {
        Fail(walk_.Failure("error reading", error));
        return Next::kDone;
      }
    }
    if (!Decided(result_.before)) return Next::kDone;
    if (access == Access::kReadOnly) {
      Fail(write_error_);  // it would change, and cannot be written
      return Next::kDone;
    }
    if (options_.dry_run) {
      result_.outcome = SaveResult::Outcome::kWritten;
      return Next::kDone;
    }
    const Held held(options_.hold);
    if (options_.backup) {
      if (std::string failed = Backup(walk_, content, place.info, &result_.backup_name); !failed.empty()) {
        Fail(std::move(failed));
        return Next::kDone;
      }
    }
    if (std::string failed = WriteInPlace(walk_, std::move(fd), result_.after.ToBytes(), options_); !failed.empty()) {
      Fail(std::move(failed));
      return Next::kDone;
    }
    result_.outcome = SaveResult::Outcome::kWritten;
    return Next::kDone;
  }

  Next Missing(const Place& place) {
    result_.before.state = StoredRecord::State::kMissing;
    result_.before.error = walk_.Failure("cannot open", ENOENT);
    if (!Decided(result_.before)) return Next::kDone;
    if (options_.dry_run) {
      if (std::string refused = TryTemporary(walk_, place); !refused.empty()) {
        Fail(std::move(refused));
      } else {
        result_.outcome = SaveResult::Outcome::kWritten;
      }
      return Next::kDone;
    }
    const Held held(options_.hold);
    const NewFile made = WriteNew(walk_, place, result_.after.ToBytes(), options_, &result_);
    switch (made.outcome) {
      case NewFile::Outcome::kWritten:
        result_.outcome = SaveResult::Outcome::kWritten;
        return Next::kDone;
      case NewFile::Outcome::kNameTaken:
        return Next::kAgain;  // decided again from the record now there
      case NewFile::Outcome::kFailed:
        Fail(made.error);
        return Next::kDone;
    }
    return Next::kAgain;
  }

  // The caller's decision from the record as it stands; false when there
  // is nothing more to do (refused, or the bytes are already there).
  bool Decided(const StoredRecord& now) {
    Decision decision = decide_(now);
    if (decision.kind == Decision::Kind::kRefuse) {
      Fail(std::move(decision.error));
      return false;
    }
    result_.after = decision.record;
    if (options_.only_if_changed && now.Whole() && now.Record().ToBytes() == decision.record.ToBytes()) {
      result_.outcome = SaveResult::Outcome::kUnchanged;
      return false;
    }
    return true;
  }

  void Fail(std::string error) {
    result_.outcome = SaveResult::Outcome::kFailed;
    result_.error = std::move(error);
    result_.backup_name.clear();
  }

  PathWalk walk_;
  const Decide& decide_;
  const SaveOptions& options_;
  SaveResult result_;
  std::string write_error_;  // why the record could not be opened for writing
};

}  // namespace

SaveResult UpdateRecord(const std::string& path, const Decide& decide, const SaveOptions& options) {
  return Update(path, decide, options).Run();
}

std::string SaveConfig(const ConfigRecord& record, const std::string& path, const SaveOptions& options) {
  SaveOptions always = options;
  always.only_if_changed = false;
  SaveResult saved = UpdateRecord(
      path, [&record](const StoredRecord&) { return Decision::Write(record); }, always);
  switch (saved.outcome) {
    case SaveResult::Outcome::kFailed:
      return saved.error;
    case SaveResult::Outcome::kStopped:
      return "the save was given up while it waited for the lock";
    case SaveResult::Outcome::kUnchanged:
    case SaveResult::Outcome::kWritten:
      break;
  }
  return {};
}

SaveResult SaveIfChanged(const ConfigRecord& record, const std::string& path, const SaveOptions& options) {
  SaveOptions compared = options;
  compared.only_if_changed = true;
  return UpdateRecord(
      path, [&record](const StoredRecord&) { return Decision::Write(record); }, compared);
}

std::string CheckSavable(const std::string& path) {
  const PathWalk walk(path);
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    Place place;
    UniqueFd fd;
    std::string message;
    switch (OpenPlace(walk, kWriteFlags, {}, &place, &fd, &message)) {
      case Opened::kOpen:
        // No lock: nothing is read or written, and a save in progress
        // elsewhere must not delay the question.
        return walk.JudgeLinks(place.info, place);
      case Opened::kMissing:
        return TryTemporary(walk, place);
      case Opened::kRefused:
        return message;
      case Opened::kChanged:
        continue;
    }
  }
  return walk.Failure("cannot open", "it kept changing while it was being opened");
}

StoredRecord ReadRecordFile(const std::string& path, const LockWait& wait) {
  const PathWalk walk(path);
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    Place place;
    UniqueFd fd;
    StoredRecord stored;
    switch (OpenPlace(walk, O_RDONLY | kCommonFlags, {}, &place, &fd, &stored.error)) {
      case Opened::kOpen:
        break;
      case Opened::kMissing:
        stored.state = StoredRecord::State::kMissing;
        stored.error = walk.Failure("cannot open", ENOENT);
        return stored;
      case Opened::kRefused:
        return stored;
      case Opened::kChanged:
        continue;
    }
    // Never half of another writer's save.
    const LockResult locked = LockFile(fd.get(), LockKind::kShared, wait);
    if (locked.state != LockResult::State::kLocked && locked.state != LockResult::State::kUnsupported) {
      stored.error = LockFailure(walk, locked, wait);
      return stored;
    }
    switch (Recheck(walk, &place, fd.get(), &stored.error)) {
      case Opened::kOpen:
        return ReadRecordFile(fd.get(), path, true);
      case Opened::kChanged:
        continue;
      case Opened::kMissing:
      case Opened::kRefused:
        return stored;
    }
  }
  StoredRecord stored;
  stored.error = walk.Failure("cannot open", "it kept changing while it was being opened");
  return stored;
}

StoredRecord ReadRecordFile(int fd, const std::string& name, bool regular_only) {
  StoredRecord stored;
  auto failed = [&](const std::string& reason) {
    stored.error = "cannot open " + name + ": " + reason;
    return stored;
  };
  struct stat info;
  if (fstat(fd, &info) != 0) return failed(std::strerror(errno));
  if (S_ISDIR(info.st_mode)) return failed(std::strerror(EISDIR));
  if (regular_only && !S_ISREG(info.st_mode)) return failed(kNotRegular);
  if (const int error = ReadHead(fd, &stored)) {
    stored.error = "error reading " + name + ": " + std::strerror(error);
    return stored;
  }
  stored.state = StoredRecord::State::kRead;
  return stored;
}

}  // namespace brackwen
