// OpenLocked, the one open of the record, through the save: what is not a
// regular file is refused at once, and a name changed between the look and
// the open, once or as fast as another user can, is refused or survived,
// never followed to a file outside the record's own.
#include "record/record_open.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <utility>

#include "save_fixture.h"

namespace brackwen {
namespace {

using testing::AsNobody;
using testing::kNobody;
using testing::ReadFile;
using testing::Sample;
using testing::SaveMessage;
using testing::Victim;
using testing::WithVictim;
using testing::WriteFile;

class RecordOpenTest : public testing::InTempDir {};

TEST_F(RecordOpenTest, RefusesWhatIsNotARegularFile) {
  const struct {
    const char* name;
    std::function<void()> make;
    const char* error;
  } kCases[] = {
      {"directory", [] { mkdir(kConfigFileName, 0755); }, "cannot open brackwen.cnf: Is a directory"},
      // No reader: the open must fail at once rather than wait for one.
      {"fifo", [] { mkfifo(kConfigFileName, 0644); }, "cannot open brackwen.cnf: not a regular file"},
      {"device", [] { symlink("/dev/null", kConfigFileName); }, "cannot open brackwen.cnf: not a regular file"},
      {"dangling link", [] { symlink("nowhere", kConfigFileName); },
       "cannot open brackwen.cnf: 'brackwen.cnf' is a symbolic link to a missing file"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    c.make();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SaveMessage(Sample()), c.error);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    std::filesystem::remove(kConfigFileName);
  }
}

// What has the name is changed between the look and the open, as a racing
// user would: each change is refused or survived, and nothing outside the
// record's own file is ever opened.
TEST_F(RecordOpenTest, RacesBetweenTheLookAndTheOpen) {
  const bool root = geteuid() == 0;
  chmod(".", 01777);
  static std::function<void()> swap;
  const struct {
    const char* name;
    bool needs_root;
    std::function<void(const Victim&)> change;
    const char* error;
    bool may_open = false;
  } kCases[] = {
      {"a foreign symlink", true,
       [](const Victim& v) {
         std::filesystem::remove(kConfigFileName);
         AsNobody([&] { symlink(v.path().c_str(), kConfigFileName); });
       },
       "cannot open brackwen.cnf: it is a symbolic link owned by nobody (uid 65534), who is neither you nor root; "
       "not followed (it points to VICTIM: give that path with -f if it is meant)"},
      {"a FIFO", false,
       [](const Victim&) {
         std::filesystem::remove(kConfigFileName);
         mkfifo(kConfigFileName, 0666);
       },
       "cannot open brackwen.cnf: not a regular file"},
      {"a directory", false,
       [](const Victim&) {
         std::filesystem::remove(kConfigFileName);
         mkdir(kConfigFileName, 0755);
       },
       "cannot open brackwen.cnf: Is a directory"},
      {"another user's hard link", true,
       [](const Victim& v) {
         std::filesystem::remove(kConfigFileName);
         ASSERT_EQ(chown(v.path().c_str(), kNobody, kNobody), 0);
         ASSERT_EQ(link(v.path().c_str(), kConfigFileName), 0);
       },
       "cannot open brackwen.cnf: it is a file with 2 links in a directory that others than its owner may write; "
       "refused: give the file's own path with -f, if it has one",
       true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && !root) continue;
    std::filesystem::remove_all(kConfigFileName);
    WriteFile(dir_ / kConfigFileName, "old");
    Victim victim;
    swap = [&] { c.change(victim); };
    SaveSteps steps;
    steps.at = [](SaveSteps::Point step) {
      if (step == SaveSteps::kLooked && swap) std::exchange(swap, nullptr)();
    };
    const auto start = std::chrono::steady_clock::now();
    const std::string expected = WithVictim(c.error, victim.path());
    EXPECT_EQ(SaveMessage(Sample(), kConfigFileName, {.steps = &steps}), expected);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "never waits on a FIFO";
    EXPECT_TRUE(victim.Untouched(c.may_open));
  }
  if (!root) GTEST_SKIP() << "the foreign link and hard link cases need root, to act as another user";
}

// Another file put under the name once the lock on the first is held: the
// check made under the lock finds the name changed, and the write goes to
// the file that has the name now, never to the one moved away.
TEST_F(RecordOpenTest, ANameSwappedOnceLockedIsOpenedAgain) {
  WriteFile(dir_ / kConfigFileName, std::string(200, 'O'));
  static bool swapped;
  swapped = false;
  SaveSteps steps;
  steps.at = [](SaveSteps::Point point) {
    if (point != SaveSteps::kLocked || std::exchange(swapped, true)) return;
    ASSERT_EQ(rename(kConfigFileName, "moved"), 0);
    WriteFile(std::filesystem::current_path() / kConfigFileName, std::string(200, 'N'));
  };
  ASSERT_EQ(SaveMessage(Sample(), kConfigFileName, {.steps = &steps}), "");
  EXPECT_TRUE(swapped);
  EXPECT_EQ(ReadFile(dir_ / "moved"), std::string(200, 'O')) << "written through the lock on the old file";
  EXPECT_EQ(ReadFile(dir_ / kConfigFileName), testing::SampleBytes() + std::string(26, 'N'));
}

// Another user swaps the record between a file and a link to a root-only
// file as fast as it can, beside many saves: every refusal names the link,
// none is a bare errno, and the victim is never changed. The saves begin
// only once the swapper has put its first file there: a record that root
// made first would be root's in a sticky folder, which the swapper could
// then never replace. They go on until the swapper has been met a number
// of times, however the two are scheduled.
TEST_F(RecordOpenTest, ASwapLoopIsRefusedByItsLinkEveryTime) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to act as another user";
  chmod(".", 01777);
  Victim victim;
  const std::string target = victim.path().string();
  int started[2];
  ASSERT_EQ(pipe(started), 0);
  const pid_t swapper = fork();
  if (swapper == 0) {
    close(started[0]);
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(125);
    for (;;) {
      symlink(target.c_str(), "next-link");
      rename("next-link", kConfigFileName);
      close(open("next-file", O_WRONLY | O_CREAT | O_EXCL, 0666));
      rename("next-file", kConfigFileName);
      if (started[1] >= 0) {
        [[maybe_unused]] const ssize_t n = write(started[1], "s", 1);
        close(std::exchange(started[1], -1));
      }
    }
  }
  close(started[1]);
  char byte;
  ASSERT_EQ(read(started[0], &byte, 1), 1) << "the swapper never swapped";
  close(started[0]);
  // Each save syncs, so a loaded disk makes every one slow: a handful of
  // meetings is enough to show the rule, and bounds the time.
  constexpr int kRefusalsWanted = 5;
  constexpr int kMostSaves = 500000;
  int refused = 0;
  int saves = 0;
  for (; saves < kMostSaves && (refused < kRefusalsWanted || saves < 200); ++saves) {
    const std::string message = SaveMessage(Sample());
    if (message.empty()) continue;
    ++refused;
    ASSERT_NE(message.find("is a symbolic link owned by nobody"), std::string::npos) << message;
  }
  kill(swapper, SIGKILL);
  waitpid(swapper, nullptr, 0);
  EXPECT_GE(refused, kRefusalsWanted) << "the swapper was met " << refused << " times in " << saves << " saves";
  EXPECT_TRUE(victim.Untouched());
}

}  // namespace
}  // namespace brackwen
