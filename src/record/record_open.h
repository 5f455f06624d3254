// The record layer's one open of the record: walked, opened without
// following a link, locked, checked again once locked, and tried again
// when the name changed meanwhile; and the read of what the file holds.
// Shared by the early check, the update and the reads; not for the layers
// above.
#ifndef BRACKWEN_RECORD_RECORD_OPEN_H_
#define BRACKWEN_RECORD_RECORD_OPEN_H_

#include <fcntl.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "record/path_walk.h"
#include "record/record_file.h"

namespace brackwen {

inline constexpr char kNotRegular[] = "not a regular file";
// Said when the save failed after the file already held the whole record.
inline constexpr char kHoldsRecord[] = " (the file holds the new record, but it may not have reached the disk)";
// O_NONBLOCK keeps a FIFO without a reader (or writer) from hanging the open.
inline constexpr int kCommonFlags = O_NOCTTY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW;
inline constexpr int kWriteFlags = O_WRONLY | kCommonFlags;
// Walks retried when the name keeps changing between the look and the open
// (a racing user's swaps).
inline constexpr int kOpenAttempts = 50;
inline constexpr char kKeptChanging[] = "it kept changing while it was being opened";

// A point of the save reached, for the tests that act at each.
void Reached(const SaveOptions& options, SaveSteps::Point point);
void Reached(const SaveOptions* options, SaveSteps::Point point);

// What the one open found.
struct Found {
  enum class State {
    kOpen,     // fd is the file that has the name, locked as asked, links judged
    kMissing,  // nothing has the name; place is set for creating it
    kRefused,  // error says why
    kStopped,  // the wait for the lock was given up
  };
  State state = State::kRefused;
  Place place;
  UniqueFd fd;
  std::string error;
  // The file system cannot lock: the file is open without a lock.
  bool unlocked = false;
  // Opened with the fallback access; why the first access was refused.
  bool fallback = false;
  std::string refused_access;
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

// The one open of the record at `walk`'s path, tried again (a bounded
// number of times) while its name keeps changing between the look, the
// open and the lock.
Found OpenLocked(const PathWalk& walk, const OpenHow& how);

// What a lock that could not be had means for the caller.
std::string LockFailure(const PathWalk& walk, const LockResult& locked, const LockWait& wait);
// The note for a file system that cannot lock.
std::string NoLockNote(const PathWalk& walk);

// The file's first 174 bytes from where it stands (an open's offset 0),
// and its size. A regular file's tail is never read, however long; what is
// not a regular file (a pipe) is read to its end to count it, one piece at
// a time. 0, or the errno of the read that failed.
int ReadHead(int fd, StoredRecord* stored);

}  // namespace brackwen

#endif  // BRACKWEN_RECORD_RECORD_OPEN_H_
