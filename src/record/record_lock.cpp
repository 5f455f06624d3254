// LockFile: fcntl's open-file-description locks, which belong to the open
// file rather than to the process, so two opens in one process exclude each
// other too, and closing an unrelated descriptor of the file drops nothing.
#include "record/record_lock.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>

namespace brackwen {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;

constexpr microseconds kFirstPause{1000};
constexpr microseconds kLongestPause{50000};

int TryLock(int fd, LockKind kind) {
  struct flock lock = {};
  lock.l_type = kind == LockKind::kExclusive ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;  // l_start 0, l_len 0: the whole file, however it grows
  while (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

void Pause(microseconds pause) {
  struct timespec left = {static_cast<time_t>(pause.count() / 1000000),
                          static_cast<long>(pause.count() % 1000000) * 1000};
  // A signal cuts the pause short; the caller's stop then sees it.
  nanosleep(&left, nullptr);
}

}  // namespace

LockResult LockFile(int fd, LockKind kind, const LockWait& wait) {
  const Clock::time_point deadline = Clock::now() + wait.limit;
  // Jitter keeps writers that queued together from waking together.
  std::minstd_rand jitter(static_cast<unsigned>(getpid()) ^
                          static_cast<unsigned>(Clock::now().time_since_epoch().count()));
  microseconds pause = kFirstPause;
  for (;;) {
    const int error = TryLock(fd, kind);
    if (error == 0) return {LockResult::State::kLocked};
    if (error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS) return {LockResult::State::kUnsupported, error};
    if (error != EAGAIN && error != EACCES) return {LockResult::State::kFailed, error};
    if (wait.stop && wait.stop()) return {LockResult::State::kStopped};
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return {LockResult::State::kTimedOut};
    const auto spread = std::uniform_int_distribution<long>(0, pause.count() / 4)(jitter);
    const microseconds this_pause =
        std::min(pause + microseconds(spread), std::chrono::duration_cast<microseconds>(deadline - now));
    Pause(this_pause);
    pause = std::min(pause * 2, kLongestPause);
  }
}

}  // namespace brackwen
