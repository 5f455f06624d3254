// The record layer's own pieces of every open of the record: the walk to
// the name and the open checked against it, the lock's messages, the check
// again once the lock is held, and the read of what the file holds. Shared
// by the update and the reads; not for the layers above.
#ifndef BRACKWEN_RECORD_RECORD_OPEN_H_
#define BRACKWEN_RECORD_RECORD_OPEN_H_

#include <fcntl.h>
#include <sys/stat.h>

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

// A save's step reached, for the tests that act at each.
void Step(const SaveOptions& options, SaveSteps::Step step);

// How an open went: kOpen, or kMissing: nothing has the name (place is then
// set for creating it); kRefused: *message says why; kChanged: the name
// changed between the look and the open, and the walk goes again.
enum class Opened { kOpen, kMissing, kRefused, kChanged };

// Walks to `walk`'s name and opens what is there with `flags`, checked to
// be what the walk saw and a regular file. Hard links are judged once the
// file is locked.
Opened OpenPlace(const PathWalk& walk, int flags, const SaveOptions& options, Place* place, UniqueFd* fd,
                 std::string* message, int* open_error = nullptr);

// Once the lock is held: the name still leads to the locked file (nobody
// put another file there while we waited), and its links, counted now that
// a first save's moment of two names is over, are judged.
Opened Recheck(const PathWalk& walk, Place* place, int fd, std::string* message);

// What a lock that could not be had means for the caller.
std::string LockFailure(const PathWalk& walk, const LockResult& locked, const LockWait& wait);
// The note for a file system that cannot lock.
std::string NoLockNote(const PathWalk& walk);

// The file's bytes from where it stands (an open's offset 0): its first
// 174 and its size always, the whole of it when `whole` is given (for a
// backup). 0, or the errno of the read that failed.
int ReadHead(int fd, StoredRecord* stored, std::string* whole = nullptr);

}  // namespace brackwen

#endif  // BRACKWEN_RECORD_RECORD_OPEN_H_
