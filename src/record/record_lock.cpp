// LockFile: fcntl's open-file-description locks, which belong to the open
// file rather than to the process, so two opens in one process exclude each
// other too, and closing an unrelated descriptor of the file drops nothing.
//
// A lock held elsewhere is waited for by the kernel (F_OFD_SETLKW), so it
// passes to a waiter the moment it is let go. The wait is cut short by a
// timer of the wait's own signal, at the deadline or, where `stop` may
// want out (keys, signals), every few milliseconds; the program's other
// signals cut it short as well. Measured against a helper thread that
// blocked in the kernel while this thread polled a pipe from it: the same
// bound and ways out, hand-overs from one writer to the next no slower
// (up to 3 times as fast), and no thread to create or cancel.
#include "record/record_lock.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "record/file_io.h"

namespace brackwen {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often `stop` is asked while nothing else wakes the wait: a key or a
// signal that came just before the poll began is seen within this.
constexpr milliseconds kStopCheck{20};

struct flock WholeFile(LockKind kind) {
  struct flock lock = {};
  lock.l_type = kind == LockKind::kExclusive ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;  // l_start 0, l_len 0: the whole file, however it grows
  return lock;
}

int SetLock(int fd, LockKind kind, int command) {
  struct flock lock = WholeFile(kind);
  while (fcntl(fd, command, &lock) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

LockResult Judged(int error) {
  if (error == 0) return Locked::kHeld;
  if (error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS) return Locked::kUnsupported;
  return LockFault{LockFault::Kind::kFailed, error};
}

bool HeldElsewhere(int error) { return error == EAGAIN || error == EACCES; }

// Sleeps a little; only where no timer could be had.
void Pause(milliseconds pause) {
  struct timespec left = {0, static_cast<long>(pause.count()) * 1000000L};
  nanosleep(&left, nullptr);  // a signal cuts it short; the caller's stop then sees it
}

// Where no timer can be had (a process limit): the non-blocking request
// asked again at short intervals, which is slower to hand over but holds
// to the same bound and the same ways out.
LockResult Polled(int fd, LockKind kind, const LockWait& wait, Clock::time_point deadline) {
  for (;;) {
    const int error = SetLock(fd, kind, F_OFD_SETLK);
    if (!HeldElsewhere(error)) return Judged(error);
    if (wait.stop && wait.stop()) return LockFault{LockFault::Kind::kStopped};
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return LockFault{LockFault::Kind::kTimedOut};
    Pause(std::min(kStopCheck, std::chrono::duration_cast<milliseconds>(deadline - now) + milliseconds(1)));
  }
}

// The wait's own signal: its handler does nothing, so that the blocking
// request returns EINTR when the timer fires.
extern "C" void OnTick(int /*sig*/) {}

// The timer, the handler and the mask of the wait, put back however the
// wait ends (a stop may end it by an exception).
class Ticker {
 public:
  Ticker(milliseconds first, milliseconds every) {
    struct sigaction tick = {};
    tick.sa_handler = OnTick;  // no SA_RESTART: the request is cut short
    sigemptyset(&tick.sa_mask);
    // Nothing taken, nothing to put back: the wait then asks at intervals.
    if (sigaction(sig_, &tick, &old_action_) != 0) return;
    borrowed_ = true;
    sigset_t just;
    sigemptyset(&just);
    sigaddset(&just, sig_);
    pthread_sigmask(SIG_UNBLOCK, &just, &old_mask_);
    struct sigevent event = {};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = sig_;
    event._sigev_un._tid = gettid();
    armed_ = timer_create(CLOCK_MONOTONIC, &event, &timer_) == 0;
    if (armed_) {
      // Ticks go on after the first: one that came just before the request
      // began is made up by the next.
      struct itimerspec when = {Timespec(every), Timespec(first)};
      timer_settime(timer_, 0, &when, nullptr);
    }
  }
  ~Ticker() {
    if (armed_) timer_delete(timer_);
    if (!borrowed_) return;
    pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
    sigaction(sig_, &old_action_, nullptr);
  }
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;
  bool armed() const { return armed_; }

 private:
  static struct timespec Timespec(milliseconds ms) {
    return {static_cast<time_t>(ms.count() / 1000), static_cast<long>(ms.count() % 1000) * 1000000L};
  }
  const int sig_ = SIGRTMAX;
  struct sigaction old_action_ = {};
  sigset_t old_mask_ = {};
  timer_t timer_{};
  bool borrowed_ = false;  // the handler and the mask, to put back
  bool armed_ = false;
};

// Until the kernel answers, the time is up, or `stop` says so.
LockResult Waited(int fd, LockKind kind, const LockWait& wait) {
  const Clock::time_point deadline = Clock::now() + wait.limit;
  const milliseconds first = wait.stop ? std::min(kStopCheck, wait.limit) : wait.limit;
  const Ticker ticker(first, kStopCheck);
  if (!ticker.armed()) return Polled(fd, kind, wait, deadline);
  for (;;) {
    struct flock lock = WholeFile(kind);
    if (fcntl(fd, F_OFD_SETLKW, &lock) == 0) return Judged(0);
    if (errno != EINTR) return Judged(errno);
    if (wait.stop && wait.stop()) return LockFault{LockFault::Kind::kStopped};
    if (Clock::now() >= deadline) return LockFault{LockFault::Kind::kTimedOut};
  }
}

}  // namespace

LockResult LockFile(int fd, LockKind kind, const LockWait& wait) {
  const int error = SetLock(fd, kind, F_OFD_SETLK);
  if (!HeldElsewhere(error)) return Judged(error);
  if (wait.limit <= milliseconds::zero()) return LockFault{LockFault::Kind::kTimedOut};
  return Waited(fd, kind, wait);
}

IoStatus UnlockFile(int fd) {
  struct flock lock = WholeFile(LockKind::kShared);
  lock.l_type = F_UNLCK;
  if (fcntl(fd, F_OFD_SETLK, &lock) != 0) return LastFault();
  return Done{};
}

}  // namespace brackwen
