// Every open of the record: walked, opened without following a link,
// checked against what the walk saw, and checked again under the lock.
#include "record/record_open.h"

#include <cerrno>
#include <chrono>
#include <cstring>

namespace brackwen {

void Step(const SaveOptions& options, SaveSteps::Step step) {
  if (options.steps && options.steps->at) options.steps->at(step);
}

namespace {

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

// Walks to `walk`'s name and opens what is there with `flags`, checked to
// be what the walk saw and a regular file. kMissing: nothing has the name
// (place is then set for creating it); kChanged: it changed between the
// look and the open. Hard links are judged once the file is locked.
Opened OpenPlace(const PathWalk& walk, int flags, const SaveOptions& options, Place* place, UniqueFd* fd,
                 std::string* message, int* open_error) {
  if (const Status walked = walk.To(place); !walked.ok()) {
    *message = walked.error();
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
  if (const Status judged = walk.JudgeLinks(now, *place); !judged.ok()) {
    *message = judged.error();
    return Opened::kRefused;
  }
  place->info = now;
  return Opened::kOpen;
}

// The file's bytes from where it stands (an open's offset 0): its first
// 174 and its size always, the whole of it when `whole` is given (for a
// backup). 0, or the errno of the read that failed.
int ReadHead(int fd, StoredRecord* stored, std::string* whole) {
  return ReadPieces(fd, [&](std::string_view piece) {
    stored->size += piece.size();
    if (stored->head.size() < kRecordSize) stored->head.append(piece.substr(0, kRecordSize - stored->head.size()));
    if (whole) whole->append(piece);
    return true;
  });
}

}  // namespace brackwen
