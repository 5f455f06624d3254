// LockFile: which locks exclude which, on two opens of one file in this
// process as between two processes; the whole file, however it grows; and
// how a wait for a lock held elsewhere ends.
#include "record/record_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "record/file_io.h"
#include "support/proc.h"
#include "support/temp_dir.h"

namespace brackwen {
namespace {

using std::chrono::milliseconds;
using testing::TempDir;
using testing::WriteFile;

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
    LockResult::State state;
  } kCases[] = {
      {LockKind::kShared, LockKind::kShared, LockResult::State::kLocked},
      {LockKind::kShared, LockKind::kExclusive, LockResult::State::kTimedOut},
      {LockKind::kExclusive, LockKind::kShared, LockResult::State::kTimedOut},
      {LockKind::kExclusive, LockKind::kExclusive, LockResult::State::kTimedOut},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.held == LockKind::kShared ? "shared" : "exclusive") + " held, " +
                 (c.asked == LockKind::kShared ? "shared" : "exclusive") + " asked");
    UniqueFd holder = Open();
    ASSERT_EQ(LockFile(holder.get(), c.held).state, LockResult::State::kLocked);
    UniqueFd asker = Open();
    EXPECT_EQ(LockFile(asker.get(), c.asked, {.limit = milliseconds(1)}).state, c.state);
  }
}

// The lock covers the whole file, bytes past its end included, and stays
// until the open that holds it lets it go: another open of the same file
// closing, even in this process, drops nothing.
TEST_F(RecordLockTest, TheWholeFileUntilItsOwnOpenLetsGo) {
  UniqueFd holder = Open();
  ASSERT_EQ(LockFile(holder.get(), LockKind::kShared).state, LockResult::State::kLocked);
  UniqueFd other = Open();
  EXPECT_TRUE(Conflicts(other.get(), F_WRLCK, 0, 1));
  EXPECT_TRUE(Conflicts(other.get(), F_WRLCK, 1 << 20, 1)) << "far past the end";
  EXPECT_FALSE(Conflicts(other.get(), F_RDLCK)) << "a shared lock";
  Open().Reset();  // another open of the file, closed
  EXPECT_TRUE(Conflicts(other.get(), F_WRLCK)) << "held after another open closed";

  ASSERT_EQ(LockFile(holder.get(), LockKind::kExclusive).state, LockResult::State::kLocked) << "made exclusive";
  EXPECT_TRUE(Conflicts(other.get(), F_RDLCK));
  EXPECT_EQ(UnlockFile(holder.get()), 0);
  EXPECT_FALSE(Conflicts(other.get(), F_WRLCK)) << "let go while the file stays open";
  EXPECT_EQ(LockFile(other.get(), LockKind::kExclusive, {.limit = milliseconds(1)}).state, LockResult::State::kLocked);
}

// The lock's wait: a lock held by another open of the file is had as soon
// as it is let go; held for the whole wait, it times out; a stop ends the
// wait. The helper thread that waits in the kernel never outlives it.
TEST_F(RecordLockTest, TheWaitEndsByTheHandOverTheTimeOrAStop) {
  UniqueFd holder = Open();
  ASSERT_EQ(LockFile(holder.get(), LockKind::kExclusive).state, LockResult::State::kLocked);

  UniqueFd waiter = Open();
  EXPECT_EQ(LockFile(waiter.get(), LockKind::kShared, {.limit = milliseconds(50)}).state, LockResult::State::kTimedOut);
  int asked = 0;
  const LockWait stop_at_once = {.limit = std::chrono::seconds(30), .stop = [&] { return ++asked > 0; }};
  EXPECT_EQ(LockFile(waiter.get(), LockKind::kExclusive, stop_at_once).state, LockResult::State::kStopped);
  EXPECT_EQ(asked, 1);
  // A stop that leaves by an exception takes the helper with it.
  const LockWait throwing = {.limit = std::chrono::seconds(30), .stop = []() -> bool { throw 1; }};
  EXPECT_THROW(LockFile(waiter.get(), LockKind::kExclusive, throwing), int);
  EXPECT_FALSE(testing::LockWaitedFor(file_)) << "a helper still waits";

  // Let go once the waiter is queued in the kernel: it has the lock.
  std::thread releaser([&] {
    EXPECT_TRUE(testing::PollUntil([&] { return testing::LockWaitedFor(file_); }));
    holder.Reset();
  });
  EXPECT_EQ(LockFile(waiter.get(), LockKind::kExclusive, {.limit = std::chrono::seconds(30)}).state,
            LockResult::State::kLocked);
  releaser.join();
  UniqueFd other = Open();
  EXPECT_EQ(LockFile(other.get(), LockKind::kShared, {.limit = milliseconds(1)}).state, LockResult::State::kTimedOut);
}

// A wait that nothing ends early lasts its whole limit, and `stop` is asked
// again and again while it lasts, not only when a signal comes.
TEST_F(RecordLockTest, AWaitLastsItsLimitAndKeepsAskingStop) {
  UniqueFd holder = Open();
  ASSERT_EQ(LockFile(holder.get(), LockKind::kExclusive).state, LockResult::State::kLocked);
  UniqueFd waiter = Open();

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(LockFile(waiter.get(), LockKind::kShared, {.limit = milliseconds(200)}).state,
            LockResult::State::kTimedOut);
  EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(200)) << "gave up before its time";

  int asked = 0;
  const LockWait third_time = {.limit = std::chrono::seconds(30), .stop = [&] { return ++asked == 3; }};
  EXPECT_EQ(LockFile(waiter.get(), LockKind::kShared, third_time).state, LockResult::State::kStopped);
  EXPECT_EQ(asked, 3);
  EXPECT_FALSE(testing::LockWaitedFor(file_)) << "a helper still waits";
}

}  // namespace
}  // namespace brackwen
