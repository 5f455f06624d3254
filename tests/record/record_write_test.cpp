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

#include <algorithm>
#include <functional>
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

// Runs `say` in a child whose file size limit is `limit` bytes, and
// returns what it said.
std::string WithSizeLimit(rlim_t limit, const std::function<std::string()>& say) {
  int pipe_fds[2];
  EXPECT_EQ(pipe(pipe_fds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    struct rlimit rl = {limit, limit};
    setrlimit(RLIMIT_FSIZE, &rl);
    signal(SIGXFSZ, SIG_IGN);  // as the caller's hold does: a write error, not a death
    const std::string message = say();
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

std::string SaveWithSizeLimit(rlim_t limit) {
  return WithSizeLimit(limit, [] { return SaveMessage(Sample()); });
}

// The limit's edge: a record of 174 bytes fits a limit of 174 and not one
// of 173, for the early check and the save alike, new or existing.
TEST_F(RecordWriteTest, TheSizeLimitsEdge) {
  for (const bool existing : {false, true}) {
    for (const rlim_t limit : {rlim_t{173}, rlim_t{174}}) {
      SCOPED_TRACE(std::to_string(limit) + (existing ? ", an existing record" : ", a new record"));
      Clear();
      if (existing) WriteFile(dir_ / kConfigFileName, std::string(174, 'Q'));
      const std::string refused = "error writing brackwen.cnf: File too large";
      EXPECT_EQ(WithSizeLimit(limit, [] { return SavableMessage(kConfigFileName); }), limit < 174 ? refused : "");
      const std::string saved = SaveWithSizeLimit(limit);
      EXPECT_EQ(saved, limit < 174 ? refused + (existing ? " (nothing was changed)" : "") : "");
      if (limit >= 174) {
        EXPECT_EQ(ReadFile(dir_ / kConfigFileName), SampleBytes());
      }
    }
  }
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
  ASSERT_TRUE(saved.ok()) << saved.fault().error;
  struct stat info;
  ASSERT_EQ(lstat(saved->backup_name.c_str(), &info), 0) << saved->backup_name;
  EXPECT_EQ(info.st_mode & 07777, 0751u);
  EXPECT_EQ(ReadFile(dir_ / saved->backup_name), old_bytes);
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

// Temporary names planted in advance under the names to come, as a link
// to a victim, a FIFO and another user's regular file, for a new record
// and for a backup: each is passed over (O_EXCL), none is opened, written
// or given the record's name, and the write is made under a fresh name.
TEST_F(RecordWriteTest, PlantedTemporaryNamesArePassedOver) {
  static constexpr const char* kLetters[] = {"AAAAAA", "BBBBBB", "CCCCCC", "DDDDDD"};
  SaveSteps steps;  // temporary names are only where no unnamed file can be made
  steps.named_only = true;
  steps.temporary_letters = [](unsigned attempt) { return std::string(kLetters[std::min(attempt, 3u)]); };
  for (const bool backup : {false, true}) {
    SCOPED_TRACE(backup ? "a backup" : "a new record");
    Clear();
    if (backup) WriteFile(dir_ / kConfigFileName, "the old bytes");
    Victim victim;
    const std::string base = std::string(".") + kConfigFileName + ".";
    symlink(victim.path().c_str(), (base + kLetters[0]).c_str());
    mkfifo((base + kLetters[1]).c_str(), 0666);
    // A second name of the planted file, to look at it once the writer's
    // tidying has taken the planted name away.
    WriteFile(dir_ / "planted", "planted");
    ASSERT_EQ(link("planted", (base + kLetters[2]).c_str()), 0);
    ConfigRecord changed = Sample();
    changed.BoxFore = 3;
    const SaveResult saved = UpdateRecord(kConfigFileName, WriteWhole(changed), {.backup = backup, .steps = &steps});
    ASSERT_TRUE(saved.ok()) << saved.fault().error;
    const auto bytes = changed.ToBytes();
    EXPECT_EQ(ReadFile(dir_ / kConfigFileName), std::string(bytes.begin(), bytes.end()));
    if (backup) {
      EXPECT_EQ(ReadFile(dir_ / saved->backup_name), "the old bytes");
    }
    EXPECT_TRUE(victim.Untouched());
    EXPECT_TRUE(std::filesystem::is_symlink(base + kLetters[0]));
    EXPECT_TRUE(std::filesystem::is_fifo(base + kLetters[1]));
    EXPECT_EQ(ReadFile(dir_ / "planted"), "planted") << "the planted file was written";
    EXPECT_FALSE(std::filesystem::equivalent(dir_ / "planted", dir_ / kConfigFileName)) << "and named";
    EXPECT_FALSE(std::filesystem::exists(base + kLetters[3])) << "the fresh name stayed";
  }
}

// Where there are no unnamed files, a record that another writer named
// while this one filled its temporary file is never replaced: the name
// keeps its file, and the write is decided again from it and made in place.
TEST_F(RecordWriteTest, TheFallbackNeverRenamesOverARecordMadeMeanwhile) {
  static ino_t made_meanwhile;
  SaveSteps steps;
  steps.named_only = true;
  steps.at = [](SaveSteps::Point point) {
    if (point != SaveSteps::kWritten || made_meanwhile) return;
    WriteFile(std::filesystem::current_path() / kConfigFileName, std::string(200, 'O'));
    struct stat info;
    ASSERT_EQ(stat(kConfigFileName, &info), 0);
    made_meanwhile = info.st_ino;
  };
  made_meanwhile = 0;
  ASSERT_EQ(SaveMessage(Sample(), kConfigFileName, {.steps = &steps}), "");
  struct stat info;
  ASSERT_EQ(stat(kConfigFileName, &info), 0);
  EXPECT_EQ(info.st_ino, made_meanwhile) << "renamed over the record made meanwhile";
  EXPECT_EQ(ReadFile(dir_ / kConfigFileName), SampleBytes() + std::string(26, 'O'));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1);
}

}  // namespace
}  // namespace brackwen
