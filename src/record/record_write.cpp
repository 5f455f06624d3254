// The writes. A new record and a backup are each made as an unnamed file
// (O_TMPFILE) in the directory that will hold them, filled, synced, and
// only then linked to their name, which never replaces: no kill at any
// moment leaves an empty or partial file under a name, nor a second name.
// Where the file system has no unnamed files, a private file under a fresh
// temporary name, locked for as long as its writer lives, is filled and
// synced and only then renamed, without replacing; the temporary names a
// killed writer left are taken away by the next write. An existing record
// is written in place and synced. No write begins that the file size limit
// would cut.
#include "record/record_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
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

// An unnamed file in `directory`.
Result<UniqueFd, IoFault> OpenUnnamed(const SaveOptions* options, int directory, mode_t mode) {
  if (options && options->steps && options->steps->named_only) return IoFault{EOPNOTSUPP};
  UniqueFd fd(openat(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
  if (!fd) return LastFault();
  return fd;
}

// How O_TMPFILE answers where the file system or the kernel has none.
bool NoUnnamedFiles(int error) { return error == EOPNOTSUPP || error == EISDIR; }

// How linking an unnamed file answers where it cannot be done here: the
// empty path needs a capability, /proc may be missing, the file system
// may have no hard links. The named way is then taken.
bool CannotLinkUnnamed(int error) {
  return error == ENOENT || error == EPERM || error == EOPNOTSUPP || error == ENOSYS;
}

// Gives the unnamed file open at `fd` the name `name`; never replaces
// (EEXIST when the name is taken).
IoStatus LinkUnnamed(int fd, int directory, const std::string& name) {
  if (linkat(fd, "", directory, name.c_str(), AT_EMPTY_PATH) == 0) return Done{};
  if (errno != ENOENT && errno != EPERM) return LastFault();
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  if (linkat(AT_FDCWD, proc, directory, name.c_str(), AT_SYMLINK_FOLLOW) != 0) return LastFault();
  return Done{};
}

// ".NAME.", cut so that six letters more fit the directory's limit on names:
// every temporary name of the files beside NAME starts so.
std::string TemporaryPrefix(int directory, const std::string& name) {
  const long limit = fpathconf(directory, _PC_NAME_MAX);
  const size_t longest = limit > 0 ? static_cast<size_t>(limit) : NAME_MAX;
  // Appended piece by piece: GCC 12 at -O2 misreads the chain of temporaries.
  std::string prefix(1, '.');
  prefix.append(name, 0, longest - 8);
  prefix += '.';
  return prefix;
}

bool IsTemporaryName(std::string_view entry, std::string_view prefix) {
  if (entry.size() != prefix.size() + 6 || !entry.starts_with(prefix)) return false;
  return std::all_of(entry.begin() + static_cast<ptrdiff_t>(prefix.size()), entry.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// A private file under a fresh temporary name beside `name`: ".NAME.XXXXXX",
// O_EXCL and O_NOFOLLOW, so nothing planted under such a name is ever
// opened, and locked at once for as long as it is open, which tells the
// next writer that its writer still lives.
struct Temporary {
  UniqueFd fd;
  std::string name;
};
Result<Temporary> CreateTemporary(const PathWalk& walk, int directory, const std::string& name, mode_t mode,
                                  const SaveOptions& options) {
  const std::string prefix = TemporaryPrefix(directory, name);
  const auto letters = options.steps ? options.steps->temporary_letters : nullptr;
  for (unsigned attempt = 0;; ++attempt) {
    Temporary made{UniqueFd(), prefix + (letters ? letters(attempt) : RandomLetters())};
    made.fd.Reset(openat(directory, made.name.c_str(), kWriteFlags | O_CREAT | O_EXCL, mode));
    if (!made.fd) {
      if (errno == EEXIST && attempt < kTemporaryNames) continue;
      return Status::Failed(walk.Failure("cannot open", errno));
    }
    const LockResult locked = LockFile(made.fd.get(), LockKind::kExclusive);
    if (!locked.ok()) {
      unlinkat(directory, made.name.c_str(), 0);
      return Status::Failed(LockFailure(walk, locked.fault(), {}));
    }
    return made;
  }
}

// Gives the temporary file its final name without replacing anything: a
// rename that refuses a taken name, or where the file system has none, a
// link and an unlink (EEXIST: the name is taken).
IoStatus NameTemporary(int directory, const std::string& temporary, const std::string& name) {
  if (renameat2(directory, temporary.c_str(), directory, name.c_str(), RENAME_NOREPLACE) == 0) return Done{};
  if (errno != EINVAL && errno != ENOSYS) return LastFault();
  if (linkat(directory, temporary.c_str(), directory, name.c_str(), 0) != 0) return LastFault();
  unlinkat(directory, temporary.c_str(), 0);
  return Done{};
}

// Copies `length` bytes at `offset` from one file to the same place in
// the other, inside the kernel.
IoStatus CopyRange(int to, int from, off_t offset, off_t length) {
  off_t in = offset;
  off_t out = offset;
  bool by_sendfile = false;
  while (length > 0) {
    const size_t chunk = static_cast<size_t>(std::min<off_t>(length, off_t{1} << 30));
    ssize_t n;
    if (!by_sendfile) {
      n = copy_file_range(from, &in, to, &out, chunk, 0);
      if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP || errno == ENOSYS)) {
        // Refused between these files: sendfile writes at the file's position.
        by_sendfile = true;
        if (lseek(to, out, SEEK_SET) < 0) return LastFault();
        continue;
      }
    } else {
      n = sendfile(to, from, &in, chunk);
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LastFault();
    if (n == 0) return Done{};  // the file ended early: what there was is copied
    length -= n;
    if (by_sendfile) out += n;
  }
  return Done{};
}

// Every byte of `from` up to `size` into `to`, by the kernel, the holes of
// a sparse file left as holes.
IoStatus CopyBytes(int to, int from, off_t size) {
  for (off_t at = 0; at < size;) {
    off_t data = lseek(from, at, SEEK_DATA);
    if (data < 0 && errno == ENXIO) break;  // a hole to the end
    if (data < 0) data = at;                // no holes known here: all of it is data
    off_t hole = lseek(from, data, SEEK_HOLE);
    if (hole < 0 || hole > size) hole = size;
    if (data >= size) break;
    if (IoStatus copied = CopyRange(to, from, data, hole - data); !copied.ok()) return copied;
    at = hole;
  }
  if (ftruncate(to, size) != 0) return LastFault();
  return Done{};
}

// A backup's content and attributes: the record's bytes, and only its
// permission bits, never set-user-ID, set-group-ID or sticky; made by
// root, its owner and group, so a copy of a user's file neither runs as
// root nor locks the user out. Then synced. Why not: the step's name and
// errno.
struct CopyFault {
  const char* step;
  int error;
};
Result<Done, CopyFault> FillBackup(int copy, int source) {
  struct stat info;
  if (fstat(source, &info) != 0) return CopyFault{"error reading", errno};
  if (const IoStatus fits = CheckSizeLimit(copy, info.st_size); !fits.ok()) {
    return CopyFault{"error writing", fits.fault().error};
  }
  if (const IoStatus copied = CopyBytes(copy, source, info.st_size); !copied.ok()) {
    return CopyFault{"error writing", copied.fault().error};
  }
  if (geteuid() == 0 && fchown(copy, info.st_uid, info.st_gid) != 0) return CopyFault{"cannot create", errno};
  if (fchmod(copy, info.st_mode & 0777) != 0) return CopyFault{"cannot create", errno};
  if (fsync(copy) != 0) return CopyFault{"error syncing", errno};
  return Done{};
}

// The backup's names: RECORD.<stamp>~, then RECORD.<stamp>.XXXXXX~ with
// random letters, so neither names planted ahead nor many backups in one
// second stop it. Some 56 billion names: only a full directory runs out.
constexpr unsigned kBackupNames = 1000;
std::string BackupSuffix(const std::string& stamp, unsigned attempt) {
  // Appended piece by piece: GCC 12 at -O2 misreads the chain of temporaries.
  std::string suffix = ".";
  suffix += stamp;
  if (attempt) suffix.append(".").append(RandomLetters());
  suffix += '~';
  return suffix;
}

}  // namespace

void TakeAwayLeftovers(int directory, const std::string& name) {
  const int readable = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (readable < 0) return;  // a folder that may be searched, not read: nothing to find
  DIR* listing = fdopendir(readable);
  if (!listing) {
    close(readable);
    return;
  }
  const std::string prefix = TemporaryPrefix(directory, name);
  while (const struct dirent* entry = readdir(listing)) {
    if (!IsTemporaryName(entry->d_name, prefix)) continue;
    const UniqueFd fd(openat(directory, entry->d_name, O_RDONLY | kCommonFlags));
    struct stat opened;
    struct stat named;
    if (!fd || fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) continue;
    // Held by a writer that lives; no waiting for it.
    const LockResult locked = LockFile(fd.get(), LockKind::kShared, {.limit = std::chrono::milliseconds::zero()});
    if (!locked.ok() || *locked != Locked::kHeld) continue;
    if (fstatat(directory, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != opened.st_dev ||
        named.st_ino != opened.st_ino) {
      continue;
    }
    unlinkat(directory, entry->d_name, 0);
  }
  closedir(listing);
}

void MadeBackup::Remove() {
  struct stat named;
  // Only the copy this run made, never what somebody put under its name since.
  if (fstatat(directory_.get(), name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == made_.st_dev &&
      named.st_ino == made_.st_ino) {
    unlinkat(directory_.get(), name_.c_str(), 0);
  }
}

// Copies the file open at `source` (the record under the write's lock)
// beside the name as it was given, from the walked directory: as an
// unnamed file linked to a free name once whole; where there are none, as
// a locked temporary file renamed to a free name once whole.
Result<MadeBackup> Backup(const PathWalk& walk, int source, const SaveOptions& options) {
  Place beside;
  if (Status walked = walk.To(&beside, LastLink::kStop); !walked.ok()) return walked;
  const int directory = beside.directory.get();
  const std::string stamp = UtcStamp();
  auto failed = [&](const char* step, const std::string& suffix, int error) {
    return Status::Failed(std::string(step) + " " + walk.path() + suffix + ": " + std::strerror(error));
  };
  MadeBackup made;
  auto named = [&](int fd, const std::string& suffix) -> Result<MadeBackup> {
    made.directory_ = std::move(beside.directory);
    made.name_ = beside.name + suffix;
    made.shown_ = walk.path() + suffix;
    if (fstat(fd, &made.made_) != 0) return failed("cannot create", suffix, errno);
    return std::move(made);
  };
  if (const Result<UniqueFd, IoFault> copy = OpenUnnamed(&options, directory, 0600); copy.ok()) {
    if (const Result<Done, CopyFault> filled = FillBackup(copy->get(), source); !filled.ok()) {
      return failed(filled.fault().step, BackupSuffix(stamp, 0), filled.fault().error);
    }
    for (unsigned attempt = 0;; ++attempt) {
      const std::string suffix = BackupSuffix(stamp, attempt);
      const IoStatus linked = LinkUnnamed(copy->get(), directory, beside.name + suffix);
      if (linked.ok()) return named(copy->get(), suffix);
      const int error = linked.fault().error;
      if (error == EEXIST && attempt < kBackupNames) continue;
      if (CannotLinkUnnamed(error)) break;  // copied again under a name
      return failed("cannot create", suffix, error);
    }
  } else if (!NoUnnamedFiles(copy.fault().error)) {
    return failed("cannot create", BackupSuffix(stamp, 0), copy.fault().error);
  }
  TakeAwayLeftovers(directory, beside.name);
  Result<Temporary> temporary = CreateTemporary(walk, directory, beside.name, 0600, options);
  if (!temporary.ok()) return temporary.fault();
  const std::string& held = temporary->name;
  const Result<Done, CopyFault> filled = FillBackup(temporary->fd.get(), source);
  for (unsigned attempt = 0; filled.ok(); ++attempt) {
    const std::string suffix = BackupSuffix(stamp, attempt);
    const IoStatus renamed = NameTemporary(directory, held, beside.name + suffix);
    if (renamed.ok()) return named(temporary->fd.get(), suffix);
    if (renamed.fault().error == EEXIST && attempt < kBackupNames) continue;
    unlinkat(directory, held.c_str(), 0);
    return failed("cannot create", suffix, renamed.fault().error);
  }
  unlinkat(directory, held.c_str(), 0);
  return failed(filled.fault().step, BackupSuffix(stamp, 0), filled.fault().error);
}

namespace {

// After a write cut part way: the `written` bytes it replaced put back as
// they were read under the lock, and a file that grew cut to its old size,
// so the record is never half new and half old.
IoStatus PutBack(int fd, const StoredRecord& before, size_t written) {
  const size_t old = std::min(written, before.head.size());
  if (IoStatus put = WriteAll(fd, std::string_view(before.head).substr(0, old), 0); !put.ok()) return put;
  if (written > before.head.size() && ftruncate(fd, static_cast<off_t>(before.size)) != 0) return LastFault();
  if (fdatasync(fd) != 0) return LastFault();
  return Done{};
}

}  // namespace

// An existing file: its first 174 bytes replaced, the rest and the inode
// kept, as the format promises.
Result<Written, WriteFault> WriteInPlace(const PathWalk& walk, UniqueFd fd, const Bytes& bytes,
                                         const StoredRecord* before, const SaveOptions& options) {
  Reached(options, SaveSteps::kOpened);
  if (const IoStatus wrote = WriteAll(fd.get(), View(bytes), 0); !wrote.ok()) {
    const size_t written = wrote.fault().written;
    WriteFault fault{walk.Failure("error writing", wrote.fault().error), false};
    fault.unchanged = written == 0 || (before && PutBack(fd.get(), *before, written).ok());
    if (fault.unchanged) {
      fault.error += kNothingChanged;
    } else {
      fault.error +=
          " (only " + std::to_string(written) + " of " + std::to_string(kRecordSize) + " bytes were replaced)";
    }
    return fault;
  }
  Reached(options, SaveSteps::kWritten);
  // The sync comes after the lock is let go: the next writer reads these
  // bytes from the page cache and writes them again with its own change,
  // so any later sync makes them durable too, and queued writers' syncs
  // overlap instead of following one another. Success is only said once
  // this run's own sync has returned.
  (void)UnlockFile(fd.get());  // the close lets it go too
  if (fdatasync(fd.get()) != 0) return WriteFault{walk.Failure("error syncing", errno) + kHoldsRecord};
  if (const IoStatus closed = fd.Close(); !closed.ok()) {
    return WriteFault{walk.Failure("error closing", closed.fault().error) + kHoldsRecord};
  }
  return Written{};
}

namespace {

// The new file's name, once the record is whole in it: the directory is
// synced too, so the name reaches the disk. One that may be searched but
// not read cannot be synced; the file itself was.
Result<NewFile> Named(const PathWalk& walk, const Place& place, const SaveOptions& options, UniqueFd fd) {
  Reached(options, SaveSteps::kLinked);
  TakeAwayLeftovers(place.directory.get(), place.name);  // under the new record's lock
  if (const IoStatus closed = fd.Close(); !closed.ok()) {
    return Status::Failed(walk.Failure("error closing", closed.fault().error) + kHoldsRecord);
  }
  UniqueFd readable(openat(place.directory.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (readable && fsync(readable.get()) != 0 && errno != EINVAL) {
    return Status::Failed(walk.Failure("error syncing", errno) + kHoldsRecord);
  }
  return NewFile::kWritten;
}

// The new file locked, filled and synced, or the step that failed.
Status Fill(const PathWalk& walk, int fd, const Bytes& bytes, const SaveOptions& options, SaveResult* result) {
  const LockResult locked = LockFile(fd, LockKind::kExclusive);
  if (!locked.ok()) return Status::Failed(LockFailure(walk, locked.fault(), {}));
  if (*locked == Locked::kUnsupported) result->note = NoLockNote(walk);
  Reached(options, SaveSteps::kOpened);
  if (const IoStatus wrote = WriteAll(fd, View(bytes), 0); !wrote.ok()) {
    return Status::Failed(walk.Failure("error writing", wrote.fault().error));
  }
  Reached(options, SaveSteps::kWritten);
  if (fsync(fd) != 0) return Status::Failed(walk.Failure("error syncing", errno));
  return Status::Ok();
}

// Where there are no unnamed files: a private locked file under a
// temporary name, renamed to the record's once whole, never over a file.
// A temporary file taken away meanwhile (ENOENT) was a writer's that found
// the record named: as when the name is taken, decided again from it.
Result<NewFile> WriteNamed(const PathWalk& walk, const Place& place, const Bytes& bytes, const SaveOptions& options,
                           SaveResult* result) {
  const int directory = place.directory.get();
  Result<Temporary> temporary = CreateTemporary(walk, directory, place.name, 0666, options);
  if (!temporary.ok()) return temporary.fault();
  if (Status filled = Fill(walk, temporary->fd.get(), bytes, options, result); !filled.ok()) {
    unlinkat(directory, temporary->name.c_str(), 0);
    return filled;
  }
  if (const IoStatus renamed = NameTemporary(directory, temporary->name, place.name); !renamed.ok()) {
    unlinkat(directory, temporary->name.c_str(), 0);
    const int error = renamed.fault().error;
    if (error == EEXIST || error == ENOENT) return NewFile::kNameTaken;
    return Status::Failed(walk.Failure("cannot create", error));
  }
  return Named(walk, place, options, std::move(temporary->fd));
}

}  // namespace

// A new file, whole before it has a name. It is locked first, so a writer
// that finds the name taken waits until it is closed; kNameTaken: another
// writer gave the name a file meanwhile.
Result<NewFile> WriteNew(const PathWalk& walk, const Place& place, const Bytes& bytes, const SaveOptions& options,
                         SaveResult* result) {
  Result<UniqueFd, IoFault> opened = OpenUnnamed(&options, place.directory.get(), 0666);
  if (!opened.ok()) {
    if (NoUnnamedFiles(opened.fault().error)) return WriteNamed(walk, place, bytes, options, result);
    return Status::Failed(walk.Failure("cannot open", opened.fault().error));
  }
  UniqueFd fd = std::move(*opened);
  if (Status filled = Fill(walk, fd.get(), bytes, options, result); !filled.ok()) return filled;
  if (const IoStatus linked = LinkUnnamed(fd.get(), place.directory.get(), place.name); !linked.ok()) {
    const int error = linked.fault().error;
    if (error == EEXIST) return NewFile::kNameTaken;
    if (CannotLinkUnnamed(error)) return WriteNamed(walk, place, bytes, options, result);
    return Status::Failed(walk.Failure("cannot create", error));
  }
  return Named(walk, place, options, std::move(fd));
}

// The early check's and a dry run's trial of a new file: an unnamed one
// opened and closed, or where there are none, a named one made and removed.
Status TryNewFile(const PathWalk& walk, const Place& place, const SaveOptions& options) {
  const Result<UniqueFd, IoFault> unnamed = OpenUnnamed(&options, place.directory.get(), 0666);
  if (unnamed.ok()) return Status::Ok();
  if (!NoUnnamedFiles(unnamed.fault().error)) return Status::Failed(walk.Failure("cannot open", unnamed.fault().error));
  Result<Temporary> temporary = CreateTemporary(walk, place.directory.get(), place.name, 0666, options);
  if (!temporary.ok()) return temporary.fault();
  unlinkat(place.directory.get(), temporary->name.c_str(), 0);
  return Status::Ok();
}

Status RecordFits(const PathWalk& walk) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= kRecordSize) {
    return Status::Ok();
  }
  return Status::Failed(walk.Failure("error writing", EFBIG));
}

}  // namespace brackwen
