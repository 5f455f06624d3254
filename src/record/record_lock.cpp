// LockFile: fcntl's open-file-description locks, which belong to the open
// file rather than to the process, so two opens in one process exclude each
// other too, and closing an unrelated descriptor of the file drops nothing.
//
// A lock held elsewhere is waited for by the kernel (F_OFD_SETLKW), so it
// passes to a waiter the moment it is let go. The blocking call runs on a
// helper thread that blocks every signal; the caller's thread waits for it
// on a pipe with poll, bounded, and keeps seeing its signals and keys.
#include "record/record_lock.h"

#include <fcntl.h>
#include <poll.h>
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
  if (error == 0) return {LockResult::State::kLocked};
  if (error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS) return {LockResult::State::kUnsupported, error};
  return {LockResult::State::kFailed, error};
}

bool HeldElsewhere(int error) { return error == EAGAIN || error == EACCES; }

// The helper thread's whole state. It is written by the helper before the
// byte on the pipe, and read by the caller after the join.
struct Waiter {
  int fd;
  LockKind kind;
  int done;  // the pipe's write end
  bool finished = false;
  int error = 0;
};

extern "C" void* WaitInKernel(void* argument) {
  auto* waiter = static_cast<Waiter*>(argument);
  const int error = SetLock(waiter->fd, waiter->kind, F_OFD_SETLKW);  // a cancellation point
  // Once the kernel has answered, a late cancel must not lose the answer.
  pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
  waiter->error = error;
  waiter->finished = true;
  const char byte = 0;
  [[maybe_unused]] const ssize_t n = write(waiter->done, &byte, 1);
  return nullptr;
}

// Sleeps a little; only where no helper thread could be started.
void Pause(milliseconds pause) {
  struct timespec left = {0, static_cast<long>(pause.count()) * 1000000L};
  nanosleep(&left, nullptr);  // a signal cuts it short; the caller's stop then sees it
}

// Where no thread can be had (a process limit): the non-blocking request
// asked again at short intervals, which is slower to hand over but holds
// to the same bound and the same ways out.
LockResult Polled(int fd, LockKind kind, const LockWait& wait, Clock::time_point deadline) {
  for (;;) {
    const int error = SetLock(fd, kind, F_OFD_SETLK);
    if (!HeldElsewhere(error)) return Judged(error);
    if (wait.stop && wait.stop()) return {LockResult::State::kStopped};
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return {LockResult::State::kTimedOut};
    Pause(std::min(kStopCheck, std::chrono::duration_cast<milliseconds>(deadline - now) + milliseconds(1)));
  }
}

// The helper thread, cancelled and joined however the wait ends (a stop
// may end it by an exception), so it never outlives the state it uses.
class Helper {
 public:
  explicit Helper(Waiter* waiter) {
    // Every signal blocked before the thread exists, so none can reach it.
    sigset_t all;
    sigset_t old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    started_ = pthread_create(&thread_, nullptr, WaitInKernel, waiter) == 0;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
  ~Helper() {
    if (!started_) return;
    pthread_cancel(thread_);  // nothing, when it has finished
    pthread_join(thread_, nullptr);
  }
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;
  bool started() const { return started_; }

 private:
  pthread_t thread_{};
  bool started_ = false;
};

// Until the kernel answers, the time is up, or `stop` says so.
LockResult Waited(int fd, LockKind kind, const LockWait& wait) {
  const Clock::time_point deadline = Clock::now() + wait.limit;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return Polled(fd, kind, wait, deadline);
  const UniqueFd readable(fds[0]);
  const UniqueFd writable(fds[1]);
  Waiter waiter{fd, kind, fds[1]};
  bool poll_failed = false;
  {
    const Helper helper(&waiter);
    if (!helper.started()) return Polled(fd, kind, wait, deadline);
    for (;;) {
      const Clock::time_point now = Clock::now();
      if (now >= deadline) break;
      milliseconds left = std::chrono::ceil<milliseconds>(deadline - now);
      if (wait.stop) left = std::min(left, kStopCheck);
      struct pollfd ready = {fds[0], POLLIN, 0};
      const int n = poll(&ready, 1, static_cast<int>(left.count()));
      if (n > 0) break;  // the kernel answered
      if (n < 0 && errno != EINTR) {
        poll_failed = true;
        break;
      }
      // A signal (EINTR) or the slice's end: the caller may want out.
      if (wait.stop && wait.stop()) return {LockResult::State::kStopped};
    }
  }
  // An answer that came as the time ran out still counts: the lock is held.
  if (waiter.finished) return Judged(waiter.error);
  // The same OFD asks again: a lock it holds already is simply had.
  if (poll_failed) return Polled(fd, kind, wait, deadline);
  return {LockResult::State::kTimedOut};
}

}  // namespace

LockResult LockFile(int fd, LockKind kind, const LockWait& wait) {
  const int error = SetLock(fd, kind, F_OFD_SETLK);
  if (!HeldElsewhere(error)) return Judged(error);
  if (wait.limit <= milliseconds::zero()) return {LockResult::State::kTimedOut};
  return Waited(fd, kind, wait);
}

int UnlockFile(int fd) {
  struct flock lock = WholeFile(LockKind::kShared);
  lock.l_type = F_UNLCK;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 0 : errno;
}

}  // namespace brackwen
