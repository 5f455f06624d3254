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

// How one open went: kOpen, kMissing, kRefused (*message says why), or
// kChanged: the name changed between the look and the open, or while the
// lock was waited for, and the walk goes again.
enum class Opened { kOpen, kMissing, kRefused, kChanged };

// Walks to `walk`'s name and opens what is there with `flags`, checked to
// be what the walk saw and a regular file. Hard links are judged once the
// file is locked.
Opened OpenPlace(const PathWalk& walk, int flags, const SaveOptions* steps, Place* place, UniqueFd* fd,
                 std::string* message, int* open_error) {
  if (const Status walked = walk.To(place); !walked.ok()) {
    *message = walked.error();
    return Opened::kRefused;
  }
  Reached(steps, SaveSteps::kLooked);
  if (!place->exists) return Opened::kMissing;
  fd->Reset(openat(place->directory.get(), place->name.c_str(), flags));
  if (!*fd) {
    const int error = errno;
    *open_error = error;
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

// Once the lock is held: the name still leads to the locked file (nobody
// put another file there while we waited), and its links are judged.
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
  if (const Status judged = walk.JudgeLinks(now, *place); !judged.ok()) {
    *message = judged.error();
    return Opened::kRefused;
  }
  place->info = now;
  return Opened::kOpen;
}

bool LacksAccess(int error) { return error == EACCES || error == EROFS || error == ETXTBSY; }

// One turn: the open (with the fallback access where the first is refused
// for lack of it), the lock for what is left of the deadline, the check
// again. kChanged: go round again.
Opened OpenOnce(const PathWalk& walk, const OpenHow& how, const Tries& tries, Found* found) {
  int open_error = 0;
  Opened opened =
      OpenPlace(walk, how.flags | kCommonFlags, how.steps, &found->place, &found->fd, &found->error, &open_error);
  std::optional<LockKind> lock = how.lock;
  if (opened == Opened::kRefused && how.fallback_flags && LacksAccess(open_error)) {
    found->fallback = true;
    found->refused_access = found->error;
    open_error = 0;
    opened = OpenPlace(walk, *how.fallback_flags | kCommonFlags, how.steps, &found->place, &found->fd, &found->error,
                       &open_error);
    // The fallback's own refusal says less than the first access's.
    if (opened == Opened::kRefused && open_error) found->error = found->refused_access;
    lock = how.fallback_lock;
  }
  if (opened != Opened::kOpen) return opened;
  if (lock) {
    const LockResult locked = LockFile(found->fd.get(), *lock, tries.Left());
    switch (locked.state) {
      case LockResult::State::kLocked:
        break;
      case LockResult::State::kUnsupported:
        found->unlocked = true;
        break;
      case LockResult::State::kStopped:
        found->state = Found::State::kStopped;
        return Opened::kRefused;
      case LockResult::State::kTimedOut:
      case LockResult::State::kFailed:
        found->error = LockFailure(walk, locked, tries.whole());
        return Opened::kRefused;
    }
    Reached(how.steps, SaveSteps::kLocked);
  }
  return Recheck(walk, &found->place, found->fd.get(), &found->error);
}

}  // namespace

LockWait Tries::Left() const {
  LockWait left = wait_;
  const auto now = std::chrono::steady_clock::now();
  left.limit = now < deadline_ ? std::chrono::ceil<std::chrono::milliseconds>(deadline_ - now)
                               : std::chrono::milliseconds::zero();
  return left;
}

Found OpenLocked(const PathWalk& walk, const OpenHow& how, Tries* tries) {
  Tries own(how.wait);
  if (!tries) tries = &own;
  while (tries->Another()) {
    Found found;
    switch (OpenOnce(walk, how, *tries, &found)) {
      case Opened::kOpen:
        found.state = Found::State::kOpen;
        return found;
      case Opened::kMissing:
        found.state = Found::State::kMissing;
        found.fd.Reset();
        return found;
      case Opened::kRefused:
        if (found.state != Found::State::kStopped) found.state = Found::State::kRefused;
        found.fd.Reset();
        return found;
      case Opened::kChanged:
        continue;
    }
  }
  Found found;
  found.error = walk.Failure("cannot open", kKeptChanging);
  return found;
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

int ReadHead(int fd, StoredRecord* stored) {
  struct stat info;
  if (fstat(fd, &info) != 0) return errno;
  const bool regular = S_ISREG(info.st_mode);
  const off_t start = regular ? std::max<off_t>(lseek(fd, 0, SEEK_CUR), 0) : 0;
  // A file's head alone; a stream's head, then its tail counted as far as
  // kStreamTailCounted and one byte more, so that an endless one ends.
  constexpr size_t kStreamCounted = kRecordSize + kStreamTailCounted + 1;
  const int error = ReadPieces(
      fd,
      [&](std::string_view piece) {
        stored->size += piece.size();
        if (stored->head.size() < kRecordSize) stored->head.append(piece.substr(0, kRecordSize - stored->head.size()));
        return regular ? stored->head.size() < kRecordSize : stored->size < kStreamCounted;
      },
      regular ? kRecordSize : kReadPiece);
  if (error) return error;
  stored->size = std::min(stored->size, kStreamCounted);
  // A whole head: the size the file says (a file of /proc says 0 and holds
  // more).
  if (regular && stored->head.size() == kRecordSize) {
    stored->size = std::max(stored->size, static_cast<size_t>(std::max<off_t>(info.st_size - start, 0)));
  }
  return 0;
}

}  // namespace brackwen
