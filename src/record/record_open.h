// The record layer's one open of the record: walked, opened without
// following a link, locked, checked again once locked, and tried again
// when the name changed meanwhile; and the read of what the file holds.
// Shared by the early check, the update and the reads; not for the layers
// above.
#ifndef BRACKWEN_RECORD_RECORD_OPEN_H_
#define BRACKWEN_RECORD_RECORD_OPEN_H_

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <optional>
#include <string>

#include "record/path_walk.h"
#include "record/record_file.h"

namespace brackwen {

inline constexpr char kNotRegular[] = "not a regular file";
// Said when a write of an existing file failed and left it as it was.
inline constexpr char kNothingChanged[] = " (nothing was changed)";
// Said when the save failed after the file already held the whole record.
inline constexpr char kHoldsRecord[] = " (the file holds the new record, but it may not have reached the disk)";
// O_NONBLOCK keeps a FIFO without a reader (or writer) from hanging the open.
inline constexpr int kCommonFlags = O_NOCTTY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW;
inline constexpr int kWriteFlags = O_WRONLY | kCommonFlags;
// Walks retried when the name keeps changing between the look and the open
// (a racing user's swaps), in all, however the turns are spent.
inline constexpr int kOpenAttempts = 50;
inline constexpr char kKeptChanging[] = "it kept changing while it was being opened";

// The one bound on going round again: kOpenAttempts turns in all, and one
// deadline for every wait for the lock, counted from the first try. A name
// swapped while its lock is waited for is opened and waited for again, but
// only for what is left of the deadline, never for a new wait.
class Tries {
 public:
  explicit Tries(const LockWait& wait) : wait_(wait), deadline_(std::chrono::steady_clock::now() + wait.limit) {}
  // One more turn; false when the turns are spent.
  bool Another() { return used_++ < kOpenAttempts; }
  // The wait for what is left of the deadline, with the first wait's stop.
  LockWait Left() const;
  // The wait as the caller gave it, for the message that says how long.
  const LockWait& whole() const { return wait_; }

 private:
  LockWait wait_;
  std::chrono::steady_clock::time_point deadline_;
  int used_ = 0;
};

// A point of the save reached, for the tests that act at each.
void Reached(const SaveOptions& options, SaveSteps::Point point);
void Reached(const SaveOptions* options, SaveSteps::Point point);

// What the one open found: the file that has the name, open, locked as
// asked and its links judged; or, where place.exists is false, nothing
// has the name, and place is set for creating it.
struct Found {
  Place place;
  UniqueFd fd;
  // The file system cannot lock: the file is open without a lock.
  bool unlocked = false;
  // Not ok where the file was opened with the fallback access: why the
  // first access was refused.
  Status first_access = Status::Ok();

  bool missing() const { return !place.exists; }
  bool fallback() const { return !first_access.ok(); }
};
// Why there is no such file open.
struct OpenFault {
  enum class Kind {
    kRefused,  // error says why
    kStopped,  // the wait for the lock was given up
  } kind;
  std::string error;
  // As Found's: the lock was found impossible before a later check refused.
  bool unlocked = false;
};

// How to open it: `flags` (kCommonFlags are added), locked with `lock` or
// not locked at all. Where `flags` are refused for lack of access (EACCES,
// EROFS, ETXTBSY) and `fallback_flags` are given, those are tried, locked
// with `fallback_lock`.
struct OpenHow {
  int flags = O_RDONLY;
  std::optional<LockKind> lock = std::nullopt;
  std::optional<int> fallback_flags = std::nullopt;
  LockKind fallback_lock = LockKind::kShared;
  LockWait wait = {};
  const SaveOptions* steps = nullptr;  // for the tests that act at each step
};

// The one open of the record at `walk`'s path, tried again while its name
// keeps changing between the look, the open and the lock, within `tries`
// (shared with a caller that goes round again itself; nullptr: its own,
// from how.wait).
Result<Found, OpenFault> OpenLocked(const PathWalk& walk, const OpenHow& how, Tries* tries = nullptr);

// What a lock that could not be had means for the caller.
std::string LockFailure(const PathWalk& walk, const LockFault& fault, const LockWait& wait);
// The note for a file system that cannot lock.
std::string NoLockNote(const PathWalk& walk);

// The file's first 174 bytes from where it stands (an open's offset 0),
// and its size. A regular file's tail is never read, however long; what is
// not a regular file (a pipe) has its tail counted up to kStreamTailCounted
// bytes and one more, never further. Why not: the read that failed.
Result<StoredRecord, IoFault> ReadHead(int fd);

}  // namespace brackwen

#endif  // BRACKWEN_RECORD_RECORD_OPEN_H_
