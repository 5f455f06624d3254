// The record's lock: one writer at a time. Every write of the record holds
// an exclusive OFD lock on its file from before it reads what it compares,
// merges or keeps until the bytes are synced; every reader holds a shared
// one while it reads. Advisory, as every lock that others may also take:
// whoever can read the record can delay a write, never change it.
#ifndef BRACKWEN_RECORD_RECORD_LOCK_H_
#define BRACKWEN_RECORD_RECORD_LOCK_H_

#include <chrono>
#include <functional>

#include "record/file_io.h"
#include "text/status.h"

namespace brackwen {

// A save takes milliseconds; a lock held longer than this is somebody
// else's business, and the write gives up safely.
inline constexpr std::chrono::milliseconds kLockWaitLimit{10000};

// How long to wait for a lock held elsewhere, and what may end the wait
// early (F10, Ctrl-C, a signal): true from `stop` gives up.
struct LockWait {
  std::chrono::milliseconds limit = kLockWaitLimit;
  std::function<bool()> stop = nullptr;
};

enum class LockKind { kShared, kExclusive };

// A lock had, or the file system cannot lock: go on without.
enum class Locked { kHeld, kUnsupported };

// Why no lock was had.
struct LockFault {
  enum class Kind {
    kTimedOut,  // held elsewhere for the whole wait
    kStopped,   // `stop` asked to give up
    kFailed,    // `error` says why
  } kind;
  int error = 0;  // for kFailed: the errno
};
using LockResult = Result<Locked, LockFault>;

// Takes the lock on the whole file open at `fd`, which holds it until the
// file is closed. A lock held elsewhere is waited for by the kernel, so it
// is had the moment it is let go; meanwhile `stop` is asked whenever a
// signal comes and every few milliseconds.
LockResult LockFile(int fd, LockKind kind, const LockWait& wait = {});

// Lets the lock go while the file stays open (for its sync).
IoStatus UnlockFile(int fd);

}  // namespace brackwen

#endif  // BRACKWEN_RECORD_RECORD_LOCK_H_
