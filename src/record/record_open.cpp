// Every open of the record: walked, opened without following a link,
// checked against what the walk saw, locked, and checked again under the
// lock; tried again, a bounded number of times, while the name changes.
#include "record/record_open.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace brackwen {

void Reached(const SaveOptions* options, SaveSteps::Point point) {
  if (options && options->steps && options->steps->at) options->steps->at(point);
}

void Reached(const SaveOptions& options, SaveSteps::Point point) { Reached(&options, point); }

namespace {

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// How one open went, where it was not refused: open, missing, or kChanged:
// the name changed between the look and the open, or while the lock was
// waited for, and the walk goes again.
enum class Opened { kOpen, kMissing, kChanged };
// Why it was refused, with the open's own errno where the open itself was
// refused (0 where a check after it was).
struct Refusal {
  std::string error;
  int open_error = 0;
};

// Walks to `walk`'s name and opens what is there with `flags`, checked to
// be what the walk saw and a regular file. Hard links are judged once the
// file is locked.
Result<Opened, Refusal> OpenPlace(const PathWalk& walk, int flags, const SaveOptions* steps, Place* place,
                                  UniqueFd* fd) {
  if (const Status walked = walk.To(place); !walked.ok()) return Refusal{walked.error()};
  Reached(steps, SaveSteps::kLooked);
  if (!place->exists) return Opened::kMissing;
  fd->Reset(openat(place->directory.get(), place->name.c_str(), flags));
  if (!*fd) {
    const int error = errno;
    // A link where the file was: the next walk judges it as that link.
    if (error == ELOOP || error == ENOENT) return Opened::kChanged;
    // ENXIO is how a FIFO without a reader answers a non-blocking open.
    return Refusal{walk.Failure("cannot open", error == ENXIO ? kNotRegular : std::strerror(error)), error};
  }
  struct stat opened;
  if (fstat(fd->get(), &opened) != 0) return Refusal{walk.Failure("cannot open", errno)};
  if (!SameFile(opened, place->info)) return Opened::kChanged;
  if (!S_ISREG(opened.st_mode)) {
    return Refusal{walk.Failure("cannot open", S_ISDIR(opened.st_mode) ? std::strerror(EISDIR) : kNotRegular)};
  }
  place->info = opened;
  return Opened::kOpen;
}

// Once the lock is held: the name still leads to the locked file (nobody
// put another file there while we waited), and its links are judged.
Result<Opened> Recheck(const PathWalk& walk, Place* place, int fd) {
  struct stat now;
  struct stat named;
  if (fstat(fd, &now) != 0) return Status::Failed(walk.Failure("cannot open", errno));
  if (fstatat(place->directory.get(), place->name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(now, named)) {
    return Opened::kChanged;
  }
  if (Status judged = walk.JudgeLinks(now, *place); !judged.ok()) return judged;
  place->info = now;
  return Opened::kOpen;
}

bool LacksAccess(int error) { return error == EACCES || error == EROFS || error == ETXTBSY; }

OpenFault Refused(std::string error) { return {OpenFault::Kind::kRefused, std::move(error)}; }

// One turn: the open (with the fallback access where the first is refused
// for lack of it), the lock for what is left of the deadline, the check
// again. kChanged: go round again.
Result<Opened, OpenFault> OpenOnce(const PathWalk& walk, const OpenHow& how, const Tries& tries, Found* found) {
  Result<Opened, Refusal> opened = OpenPlace(walk, how.flags | kCommonFlags, how.steps, &found->place, &found->fd);
  std::optional<LockKind> lock = how.lock;
  if (!opened.ok() && how.fallback_flags && LacksAccess(opened.fault().open_error)) {
    found->first_access = Status::Failed(opened.fault().error);
    opened = OpenPlace(walk, *how.fallback_flags | kCommonFlags, how.steps, &found->place, &found->fd);
    // The fallback's own refusal says less than the first access's.
    if (!opened.ok() && opened.fault().open_error) return Refused(found->first_access.error());
    lock = how.fallback_lock;
  }
  if (!opened.ok()) return Refused(opened.fault().error);
  if (*opened != Opened::kOpen) return *opened;
  if (lock) {
    const LockResult locked = LockFile(found->fd.get(), *lock, tries.Left());
    if (!locked.ok() && locked.fault().kind == LockFault::Kind::kStopped)
      return OpenFault{OpenFault::Kind::kStopped, {}};
    if (!locked.ok()) return Refused(LockFailure(walk, locked.fault(), tries.whole()));
    found->unlocked = *locked == Locked::kUnsupported;
    Reached(how.steps, SaveSteps::kLocked);
  }
  const Result<Opened> checked = Recheck(walk, &found->place, found->fd.get());
  if (!checked.ok()) return OpenFault{OpenFault::Kind::kRefused, checked.error(), found->unlocked};
  return *checked;
}

}  // namespace

LockWait Tries::Left() const {
  LockWait left = wait_;
  const auto now = std::chrono::steady_clock::now();
  left.limit = now < deadline_ ? std::chrono::ceil<std::chrono::milliseconds>(deadline_ - now)
                               : std::chrono::milliseconds::zero();
  return left;
}

Result<Found, OpenFault> OpenLocked(const PathWalk& walk, const OpenHow& how, Tries* tries) {
  Tries own(how.wait);
  if (!tries) tries = &own;
  while (tries->Another()) {
    Found found;
    const Result<Opened, OpenFault> opened = OpenOnce(walk, how, *tries, &found);
    if (!opened.ok()) return opened.fault();
    switch (*opened) {
      case Opened::kOpen:
        return found;
      case Opened::kMissing:
        found.fd.Reset();
        return found;
      case Opened::kChanged:
        continue;
    }
  }
  return Refused(walk.Failure("cannot open", kKeptChanging));
}

// What a lock that could not be had means for the caller.
std::string LockFailure(const PathWalk& walk, const LockFault& fault, const LockWait& wait) {
  if (fault.kind == LockFault::Kind::kTimedOut) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait.limit).count();
    return walk.path() + " is locked by another process (waited " + std::to_string(seconds) + " s)";
  }
  return walk.Failure("cannot lock", fault.error);
}

std::string NoLockNote(const PathWalk& walk) {
  return walk.path() + ": this file system cannot lock; written without a lock";
}

Result<StoredRecord, IoFault> ReadHead(int fd) {
  StoredRecord stored;
  struct stat info;
  if (fstat(fd, &info) != 0) return LastFault();
  const bool regular = S_ISREG(info.st_mode);
  const off_t start = regular ? std::max<off_t>(lseek(fd, 0, SEEK_CUR), 0) : 0;
  // A file's head alone; a stream's head, then its tail counted as far as
  // kStreamTailCounted and one byte more, so that an endless one ends.
  constexpr size_t kStreamCounted = kRecordSize + kStreamTailCounted + 1;
  const IoStatus pieces = ReadPieces(
      fd,
      [&](std::string_view piece) {
        stored.size += piece.size();
        if (stored.head.size() < kRecordSize) stored.head.append(piece.substr(0, kRecordSize - stored.head.size()));
        return regular ? stored.head.size() < kRecordSize : stored.size < kStreamCounted;
      },
      regular ? kRecordSize : kReadPiece);
  if (!pieces.ok()) return pieces.fault();
  stored.size = std::min(stored.size, kStreamCounted);
  // A whole head: the size the file says (a file of /proc says 0 and holds
  // more).
  if (regular && stored.head.size() == kRecordSize) {
    stored.size = std::max(stored.size, static_cast<size_t>(std::max<off_t>(info.st_size - start, 0)));
  }
  return stored;
}

}  // namespace brackwen
