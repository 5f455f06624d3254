// The record's writes through the save: an existing file written in place
// and put back when the write is cut short, a new one whole before it has
// its name, killed at each step; names up to the system's limit, backups
// and temporary names where no unnamed file can be made.
#include "record/record_write.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iterator>

#include "save_fixture.h"

namespace brackwen {
namespace {

using testing::ReadFile;
using testing::Sample;
using testing::SampleBytes;
using testing::SavableMessage;
using testing::SaveMessage;
using testing::Victim;
using testing::WriteFile;

class RecordWriteTest : public testing::InTempDir {};

// Runs SaveConfig in a child whose file size limit is `limit` bytes, and
// returns its message.
std::string SaveWithSizeLimit(rlim_t limit) {
  int pipe_fds[2];
  EXPECT_EQ(pipe(pipe_fds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    struct rlimit rl = {limit, limit};
    setrlimit(RLIMIT_FSIZE, &rl);
    signal(SIGXFSZ, SIG_IGN);  // as the caller's hold does: a write error, not a death
    const std::string message = SaveMessage(Sample());
    [[maybe_unused]] ssize_t n = write(pipe_fds[1], message.data(), message.size());
    _exit(0);
  }
  close(pipe_fds[1]);
  std::string message;
  char buffer[256];
  ssize_t n;
  while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) message.append(buffer, static_cast<size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status)) << "the size limit must not kill the program";
  return message;
}

TEST_F(RecordWriteTest, WriteThatFailsPartWay) {
  // A new file that cannot be filled never gets the name, and nothing is left.
  EXPECT_EQ(SaveWithSizeLimit(100), "error writing brackwen.cnf: File too large");
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));

  // An existing file gets back the bytes the write replaced, byte for
  // byte, a tail kept and a short file cut back to its size.
  for (const size_t size : {200u, 150u, 50u}) {
    SCOPED_TRACE(size);
    std::string old_bytes(size, 'Q');
    for (size_t i = 0; i < size; ++i) old_bytes[i] = static_cast<char>('A' + i % 26);
    WriteFile(dir_ / kConfigFileName, old_bytes);
    EXPECT_EQ(SaveWithSizeLimit(100), "error writing brackwen.cnf: File too large (nothing was changed)");
    EXPECT_EQ(ReadFile(dir_ / kConfigFileName), old_bytes);
  }
}

// A save killed outright at each of its steps, the usual way and as on a
// file system without unnamed files: the name holds either what it held
// before or the whole record, never an empty or partial one; the usual way
// leaves nothing else at all, the other nothing once the next write is done.
TEST_F(RecordWriteTest, KilledAtEachStep) {
  const std::string old_bytes(200, 'Q');
  const struct {
    SaveSteps::Point step;
    bool existing;
    std::string left;  // what brackwen.cnf holds afterwards; empty: no such file
  } kCases[] = {
      {SaveSteps::kOpened, false, ""},
      {SaveSteps::kWritten, false, ""},
      {SaveSteps::kLinked, false, SampleBytes()},
      {SaveSteps::kOpened, true, old_bytes},
      {SaveSteps::kWritten, true, SampleBytes() + old_bytes.substr(174)},
  };
  for (const bool named_only : {false, true}) {
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::to_string(c.step) + (c.existing ? " over an existing file" : " of a new file") +
                   (named_only ? ", under a temporary name" : ""));
      Clear();
      if (c.existing) WriteFile(dir_ / kConfigFileName, old_bytes);
      static SaveSteps::Point kill_at;
      kill_at = c.step;
      const pid_t pid = fork();
      if (pid == 0) {
        SaveSteps steps;
        steps.at = [](SaveSteps::Point step) {
          if (step == kill_at) raise(SIGKILL);
        };
        steps.named_only = named_only;
        SaveMessage(Sample(), kConfigFileName, {.steps = &steps});
        _exit(0);
      }
      int status = 0;
      waitpid(pid, &status, 0);
      ASSERT_TRUE(WIFSIGNALED(status));
      if (c.left.empty()) {
        EXPECT_FALSE(std::filesystem::exists(dir_ / kConfigFileName));
      } else {
        EXPECT_EQ(ReadFile(dir_ / kConfigFileName), c.left);
        EXPECT_EQ(std::filesystem::hard_link_count(dir_ / kConfigFileName), 1u);
      }
      if (!named_only) {
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), c.left.empty() ? 0 : 1)
            << "a name beside the record";
      } else {
        // What the killed run left under a temporary name goes with the
        // next write, which finds its writer gone.
        SaveSteps steps;
        steps.named_only = true;
        ASSERT_EQ(SaveMessage(Sample(), kConfigFileName, {.steps = &steps}), "");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1)
            << "a temporary name left after the next write";
      }
    }
  }
}

// Names as long as the system allows are created and changed, both ways,
// and leave no other name.
TEST_F(RecordWriteTest, NamesUpToTheLimitWork) {
  for (const bool named_only : {false, true}) {
    for (const size_t length : {250u, 255u}) {
      SCOPED_TRACE(std::to_string(length) + (named_only ? " bytes, under a temporary name" : " bytes"));
      Clear();
      const std::string name(length, 'n');
      SaveSteps steps;
      steps.named_only = named_only;
      EXPECT_EQ(SavableMessage(name), "");
      ASSERT_EQ(SaveMessage(Sample(), name, {.steps = &steps}), "");
      ConfigRecord changed = Sample();
      changed.BoxFore = 3;
      ASSERT_EQ(SaveMessage(changed, name, {.steps = &steps}), "");
      EXPECT_EQ(ReadFile(dir_ / name)[0], 3);
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1);
    }
  }
}

// The backup as on a file system without unnamed files: created under its
// own name, with the record's permission bits only and every byte.
TEST_F(RecordWriteTest, BackupsUnderTheirOwnNameWhereNoUnnamedFileCanBeMade) {
  const std::string old_bytes = SampleBytes() + "the tail";
  WriteFile(dir_ / kConfigFileName, old_bytes);
  chmod(kConfigFileName, 04751);
  SaveSteps steps;
  steps.named_only = true;
  ConfigRecord changed = Sample();
  changed.BoxFore = 3;
  const SaveResult saved = UpdateRecord(kConfigFileName, WriteWhole(changed), {.backup = true, .steps = &steps});
  ASSERT_TRUE(saved.Succeeded()) << saved.error;
  struct stat info;
  ASSERT_EQ(lstat(saved.backup_name.c_str(), &info), 0) << saved.backup_name;
  EXPECT_EQ(info.st_mode & 07777, 0751u);
  EXPECT_EQ(ReadFile(dir_ / saved.backup_name), old_bytes);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 2);
}

TEST_F(RecordWriteTest, KeepsTheInodeOfAnExistingFile) {
  WriteFile(dir_ / kConfigFileName, "old");
  struct stat before, after;
  stat(kConfigFileName, &before);
  ASSERT_EQ(SaveMessage(Sample()), "");
  stat(kConfigFileName, &after);
  EXPECT_EQ(before.st_ino, after.st_ino);
}

// Temporary names planted in advance, as links to a victim or as a FIFO,
// are passed over: the new record is made under a fresh name.
TEST_F(RecordWriteTest, PlantedTemporaryNamesArePassedOver) {
  Victim victim;
  const std::string base = std::string(".") + kConfigFileName + "." + std::to_string(getpid()) + ".";
  symlink(victim.path().c_str(), (base + "0").c_str());
  mkfifo((base + "1").c_str(), 0666);
  SaveSteps steps;  // temporary names are only where no unnamed file can be made
  steps.named_only = true;
  EXPECT_EQ(SaveMessage(Sample(), kConfigFileName, {.steps = &steps}), "");
  EXPECT_EQ(ReadFile(dir_ / kConfigFileName), SampleBytes());
  EXPECT_TRUE(victim.Untouched());
  EXPECT_TRUE(std::filesystem::is_symlink(base + "0"));
  EXPECT_TRUE(std::filesystem::is_fifo(base + "1"));
  EXPECT_FALSE(std::filesystem::exists(base + "2"));
}

}  // namespace
}  // namespace brackwen
