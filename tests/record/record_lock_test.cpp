// LockFile: which locks exclude which, on two opens of one file in this
// process as between two processes; the whole file, however it grows; and
// how a wait for a lock held elsewhere ends.
#include "record/record_lock.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "record/file_io.h"
#include "support/proc.h"
#include "support/temp_dir.h"

// Set by a test: timer_create fails as where a process has used up its
// pending signals, so the wait must do without its timer.
bool g_no_timers = false;

extern "C" int timer_create(clockid_t clock, struct sigevent* event, timer_t* timer) {
  if (g_no_timers) {
    errno = EAGAIN;
    return -1;
  }
  using Real = int (*)(clockid_t, struct sigevent*, timer_t*);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "timer_create"));
  return real(clock, event, timer);
}

namespace brackwen {
namespace {

using std::chrono::milliseconds;
using testing::TempDir;
using testing::WriteFile;

// How a lock went, in one word for the tables.
enum class State { kLocked, kUnsupported, kTimedOut, kStopped, kFailed };
State StateOf(const LockResult& result) {
  if (result.ok()) return *result == Locked::kHeld ? State::kLocked : State::kUnsupported;
  switch (result.fault().kind) {
    case LockFault::Kind::kTimedOut:
      return State::kTimedOut;
    case LockFault::Kind::kStopped:
      return State::kStopped;
    case LockFault::Kind::kFailed:
      break;
  }
  return State::kFailed;
}

// A file to lock, and fresh opens of it: each open its own description.
class RecordLockTest : public ::testing::Test {
 protected:
  RecordLockTest() { WriteFile(file_, "x"); }
  UniqueFd Open() const { return UniqueFd(open(file_.c_str(), O_RDWR | O_CLOEXEC)); }
  // Whether a lock of `type` on these bytes, asked through `fd`, would
  // have to wait for a lock held elsewhere.
  static bool Conflicts(int fd, short type, off_t start = 0, off_t length = 0) {
    struct flock probe = {};
    probe.l_type = type;
    probe.l_whence = SEEK_SET;
    probe.l_start = start;
    probe.l_len = length;
    EXPECT_EQ(fcntl(fd, F_OFD_GETLK, &probe), 0);
    return probe.l_type != F_UNLCK;
  }

  TempDir dir_;
  const std::filesystem::path file_ = dir_ / "locked";
};

// Readers share, a writer is alone: one table of who holds and who asks.
TEST_F(RecordLockTest, SharedLocksShareAndAnExclusiveOneIsAlone) {
  const struct {
    LockKind held, asked;
    State state;
  } kCases[] = {
      {LockKind::kShared, LockKind::kShared, State::kLocked},
      {LockKind::kShared, LockKind::kExclusive, State::kTimedOut},
      {LockKind::kExclusive, LockKind::kShared, State::kTimedOut},
      {LockKind::kExclusive, LockKind::kExclusive, State::kTimedOut},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.held == LockKind::kShared ? "shared" : "exclusive") + " held, " +
                 (c.asked == LockKind::kShared ? "shared" : "exclusive") + " asked");
    UniqueFd holder = Open();
    ASSERT_EQ(StateOf(LockFile(holder.get(), c.held)), State::kLocked);
    UniqueFd asker = Open();
    EXPECT_EQ(StateOf(LockFile(asker.get(), c.asked, {.limit = milliseconds(1)})), c.state);
  }
}

// The lock covers the whole file, bytes past its end included, and stays
// until the open that holds it lets it go: another open of the same file
// closing, even in this process, drops nothing.
TEST_F(RecordLockTest, TheWholeFileUntilItsOwnOpenLetsGo) {
  UniqueFd holder = Open();
  ASSERT_EQ(StateOf(LockFile(holder.get(), LockKind::kShared)), State::kLocked);
  UniqueFd other = Open();
  EXPECT_TRUE(Conflicts(other.get(), F_WRLCK, 0, 1));
  EXPECT_TRUE(Conflicts(other.get(), F_WRLCK, 1 << 20, 1)) << "far past the end";
  EXPECT_FALSE(Conflicts(other.get(), F_RDLCK)) << "a shared lock";
  Open().Reset();  // another open of the file, closed
  EXPECT_TRUE(Conflicts(other.get(), F_WRLCK)) << "held after another open closed";

  ASSERT_EQ(StateOf(LockFile(holder.get(), LockKind::kExclusive)), State::kLocked) << "made exclusive";
  EXPECT_TRUE(Conflicts(other.get(), F_RDLCK));
  EXPECT_TRUE(UnlockFile(holder.get()).ok());
  EXPECT_FALSE(Conflicts(other.get(), F_WRLCK)) << "let go while the file stays open";
  EXPECT_EQ(StateOf(LockFile(other.get(), LockKind::kExclusive, {.limit = milliseconds(1)})), State::kLocked);
}

// The lock's wait: a lock held by another open of the file is had as soon
// as it is let go; held for the whole wait, it times out; a stop ends the
// wait. The helper thread that waits in the kernel never outlives it.
TEST_F(RecordLockTest, TheWaitEndsByTheHandOverTheTimeOrAStop) {
  UniqueFd holder = Open();
  ASSERT_EQ(StateOf(LockFile(holder.get(), LockKind::kExclusive)), State::kLocked);

  UniqueFd waiter = Open();
  EXPECT_EQ(StateOf(LockFile(waiter.get(), LockKind::kShared, {.limit = milliseconds(50)})), State::kTimedOut);
  int asked = 0;
  const LockWait stop_at_once = {.limit = std::chrono::seconds(30), .stop = [&] { return ++asked > 0; }};
  EXPECT_EQ(StateOf(LockFile(waiter.get(), LockKind::kExclusive, stop_at_once)), State::kStopped);
  EXPECT_EQ(asked, 1);
  // A stop that leaves by an exception takes the wait's timer with it.
  const LockWait throwing = {.limit = std::chrono::seconds(30), .stop = []() -> bool { throw 1; }};
  EXPECT_THROW((void)LockFile(waiter.get(), LockKind::kExclusive, throwing), int);
  EXPECT_FALSE(testing::LockWaitedFor(file_)) << "a wait is still queued";

  // Let go once the waiter is queued in the kernel: it has the lock.
  std::thread releaser([&] {
    EXPECT_TRUE(testing::PollUntil([&] { return testing::LockWaitedFor(file_); }));
    holder.Reset();
  });
  EXPECT_EQ(StateOf(LockFile(waiter.get(), LockKind::kExclusive, {.limit = std::chrono::seconds(30)})), State::kLocked);
  releaser.join();
  UniqueFd other = Open();
  EXPECT_EQ(StateOf(LockFile(other.get(), LockKind::kShared, {.limit = milliseconds(1)})), State::kTimedOut);
}

// A wait that nothing ends early lasts its whole limit, and `stop` is asked
// again and again while it lasts, not only when a signal comes; with its
// timer or without one.
void ExpectTheLimitAndTheStop(int waiter, const std::filesystem::path& file) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(StateOf(LockFile(waiter, LockKind::kShared, {.limit = milliseconds(200)})), State::kTimedOut);
  EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(200)) << "gave up before its time";

  int asked = 0;
  const LockWait third_time = {.limit = std::chrono::seconds(30), .stop = [&] { return ++asked == 3; }};
  EXPECT_EQ(StateOf(LockFile(waiter, LockKind::kShared, third_time)), State::kStopped);
  EXPECT_EQ(asked, 3);
  EXPECT_FALSE(testing::LockWaitedFor(file)) << "a wait is still queued";
}

TEST_F(RecordLockTest, AWaitLastsItsLimitAndKeepsAskingStop) {
  UniqueFd holder = Open();
  ASSERT_EQ(StateOf(LockFile(holder.get(), LockKind::kExclusive)), State::kLocked);
  UniqueFd waiter = Open();
  ExpectTheLimitAndTheStop(waiter.get(), file_);
}

}  // namespace
}  // namespace brackwen

namespace brackwen {
namespace {

std::string PosixTimers() {
  std::ifstream in("/proc/self/timers");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

volatile sig_atomic_t g_caught = 0;
void Caught(int /*sig*/) { g_caught = g_caught + 1; }

// The wait borrows a signal and a timer: however it ends, the signal's
// handler and the thread's mask are as they were and no timer is left.
TEST_F(RecordLockTest, TheWaitPutsBackWhatItBorrows) {
  struct sigaction mine = {};
  mine.sa_handler = Caught;
  sigemptyset(&mine.sa_mask);
  struct sigaction before = {};
  ASSERT_EQ(sigaction(SIGRTMAX, &mine, &before), 0);
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGRTMAX);
  sigaddset(&blocked, SIGUSR2);
  sigset_t mask_before;
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &mask_before), 0);

  UniqueFd holder = Open();
  ASSERT_EQ(StateOf(LockFile(holder.get(), LockKind::kExclusive)), State::kLocked);
  UniqueFd waiter = Open();
  EXPECT_EQ(StateOf(LockFile(waiter.get(), LockKind::kShared, {.limit = milliseconds(50)})), State::kTimedOut);
  int asked = 0;
  EXPECT_EQ(StateOf(LockFile(waiter.get(), LockKind::kShared,
                             {.limit = std::chrono::seconds(30), .stop = [&] { return ++asked == 2; }})),
            State::kStopped);
  EXPECT_THROW((void)LockFile(waiter.get(), LockKind::kExclusive,
                              {.limit = std::chrono::seconds(30), .stop = []() -> bool { throw 1; }}),
               int);

  struct sigaction now = {};
  ASSERT_EQ(sigaction(SIGRTMAX, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, &Caught) << "the signal's handler is not put back";
  sigset_t mask_now;
  ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &mask_now), 0);
  EXPECT_TRUE(sigismember(&mask_now, SIGRTMAX)) << "the signal is left unblocked";
  EXPECT_TRUE(sigismember(&mask_now, SIGUSR2));
  EXPECT_EQ(PosixTimers(), "") << "a timer is left";
  EXPECT_EQ(g_caught, 0) << "a tick reached the program's own handler";

  ASSERT_EQ(pthread_sigmask(SIG_SETMASK, &mask_before, nullptr), 0);
  sigaction(SIGRTMAX, &before, nullptr);
}

// Without a timer the wait still keeps its bound, its hand-over and its
// stop, asking again at short intervals.
TEST_F(RecordLockTest, WithoutATimerTheWaitKeepsItsPromises) {
  g_no_timers = true;
  UniqueFd holder = Open();
  ASSERT_EQ(StateOf(LockFile(holder.get(), LockKind::kExclusive)), State::kLocked);
  UniqueFd waiter = Open();
  ExpectTheLimitAndTheStop(waiter.get(), file_);
  std::atomic<int> asked = 0;
  std::thread releaser([&] {
    // Let go only once the waiter has asked and been refused.
    EXPECT_TRUE(testing::PollUntil([&] { return asked >= 1; }));
    holder.Reset();
  });
  EXPECT_EQ(StateOf(LockFile(waiter.get(), LockKind::kExclusive,
                             {.limit = std::chrono::seconds(30),
                              .stop =
                                  [&] {
                                    ++asked;
                                    return false;
                                  }})),
            State::kLocked);
  releaser.join();
  g_no_timers = false;
}

}  // namespace
}  // namespace brackwen
