// ConfigRecord's bytes, and SaveConfig on real files in a temporary
// directory.
#include "record/record_file.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace brackwen {
namespace {

using testing::ChangeDir;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

ConfigRecord Sample() {
  ConfigRecord record;
  record.BoxFore = 1;
  record.BoxBack = 0;
  record.FillFore = 9;
  record.FillBack = 0;
  record.FillChar = 177;
  record.DisplayFore = 14;
  record.DisplayBack = 1;
  record.Line1 = ConfigRecord::MakeLine("Hello");
  record.Line2 = ConfigRecord::MakeLine(std::string(40, 'x'));
  record.Line3 = ConfigRecord::MakeLine(std::string(45, 'y'));
  record.Line4 = ConfigRecord::MakeLine("");
  return record;
}

std::string SampleBytes() {
  std::string bytes("\x01\x00\x00\x00\x09\x00\x00\x00\xb1\x00\x0e\x00\x01\x00", 14);
  bytes += "Hello" + std::string(35, ' ');
  bytes += std::string(40, 'x');
  bytes += std::string(40, 'y');
  bytes += std::string(40, ' ');
  return bytes;
}

TEST(ConfigRecordTest, BytesFollowTheFileLayout) {
  const auto bytes = Sample().ToBytes();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), SampleBytes());
}

TEST(ConfigRecordTest, NumbersAreLittleEndianSixteenBit) {
  const struct {
    std::int16_t value;
    unsigned char low, high;
  } kCases[] = {{0, 0x00, 0x00}, {255, 0xff, 0x00}, {256, 0x00, 0x01}, {-1, 0xff, 0xff}, {-32768, 0x00, 0x80}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    ConfigRecord record;
    record.FillChar = c.value;
    const auto bytes = record.ToBytes();
    EXPECT_EQ(bytes[8], c.low);
    EXPECT_EQ(bytes[9], c.high);
  }
}

class SaveConfigTest : public ::testing::Test {
 protected:
  TempDir dir_;
  ChangeDir in_dir_{dir_.path()};
};

TEST_F(SaveConfigTest, CreatesTheFile) {
  ASSERT_EQ(SaveConfig(Sample()), "");
  EXPECT_EQ(ReadFile(dir_ / kConfigFileName), SampleBytes());
  struct stat info;
  stat(kConfigFileName, &info);
  const mode_t umask_now = umask(0);
  umask(umask_now);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~umask_now);
}

TEST_F(SaveConfigTest, ReplacesOnlyTheFirst174BytesOfALongerFile) {
  const std::string old_bytes(200, 'Q');
  WriteFile(dir_ / kConfigFileName, old_bytes);
  ASSERT_EQ(SaveConfig(Sample()), "");
  EXPECT_EQ(ReadFile(dir_ / kConfigFileName), SampleBytes() + old_bytes.substr(174));
}

TEST_F(SaveConfigTest, ExtendsAShorterFile) {
  WriteFile(dir_ / kConfigFileName, "short");
  ASSERT_EQ(SaveConfig(Sample()), "");
  EXPECT_EQ(ReadFile(dir_ / kConfigFileName), SampleBytes());
}

TEST_F(SaveConfigTest, RefusesWhatIsNotARegularFile) {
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
       "cannot open brackwen.cnf: No such file or directory (a symbolic link to a missing file)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    c.make();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SaveConfig(Sample()), c.error);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    std::filesystem::remove(kConfigFileName);
  }
}

TEST_F(SaveConfigTest, ReadOnlyFileOrDirectoryIsReportedAndLeftAlone) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
  WriteFile(dir_ / kConfigFileName, "old");
  chmod(kConfigFileName, 0444);
  EXPECT_EQ(SaveConfig(Sample()), "cannot open brackwen.cnf: Permission denied");
  EXPECT_EQ(ReadFile(dir_ / kConfigFileName), "old");
  std::filesystem::remove(kConfigFileName);
  chmod(".", 0555);
  EXPECT_EQ(SaveConfig(Sample()), "cannot open brackwen.cnf: Permission denied");
  chmod(".", 0755);
}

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
    const std::string message = SaveConfig(Sample());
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

TEST_F(SaveConfigTest, WriteThatFailsPartWay) {
  // A new file that cannot be filled never gets the name, and nothing is left.
  EXPECT_EQ(SaveWithSizeLimit(100), "error writing brackwen.cnf: File too large");
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));

  // An existing file says how much of it was replaced.
  WriteFile(dir_ / kConfigFileName, std::string(200, 'Q'));
  EXPECT_EQ(SaveWithSizeLimit(100),
            "error writing brackwen.cnf: File too large (only 100 of 174 bytes were replaced)");
  EXPECT_EQ(ReadFile(dir_ / kConfigFileName).size(), 200u);
}

// A save killed outright at each of its steps: the name holds either what
// it held before or the whole record, never an empty or partial one.
TEST_F(SaveConfigTest, KilledAtEachStep) {
  const std::string old_bytes(200, 'Q');
  const struct {
    SaveSteps::Step step;
    bool existing;
    std::string left;  // what brackwen.cnf holds afterwards; empty: no such file
  } kCases[] = {
      {SaveSteps::kOpened, false, ""},
      {SaveSteps::kWritten, false, ""},
      {SaveSteps::kLinked, false, SampleBytes()},
      {SaveSteps::kOpened, true, old_bytes},
      {SaveSteps::kWritten, true, SampleBytes() + old_bytes.substr(174)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.step) + (c.existing ? " over an existing file" : " of a new file"));
    std::filesystem::remove(kConfigFileName);
    if (c.existing) WriteFile(dir_ / kConfigFileName, old_bytes);
    static SaveSteps::Step kill_at;
    kill_at = c.step;
    const pid_t pid = fork();
    if (pid == 0) {
      SaveSteps steps;
      steps.at = [](SaveSteps::Step step) {
        if (step == kill_at) raise(SIGKILL);
      };
      SaveConfig(Sample(), kConfigFileName, &steps);
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    if (c.left.empty()) {
      EXPECT_FALSE(std::filesystem::exists(dir_ / kConfigFileName));
    } else {
      EXPECT_EQ(ReadFile(dir_ / kConfigFileName), c.left);
    }
  }
}

TEST_F(SaveConfigTest, KeepsTheInodeOfAnExistingFile) {
  WriteFile(dir_ / kConfigFileName, "old");
  struct stat before, after;
  stat(kConfigFileName, &before);
  ASSERT_EQ(SaveConfig(Sample()), "");
  stat(kConfigFileName, &after);
  EXPECT_EQ(before.st_ino, after.st_ino);
}

// A link is followed only when it is ours or the directory owner's; one that
// another user planted could aim our save at any file we may write.
TEST_F(SaveConfigTest, FollowsOnlyLinksOfTheUserOrTheDirectoryOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to plant a link as another user";
  constexpr uid_t kNobody = 65534;
  const struct {
    const char* name;
    uid_t directory_owner;
    bool followed;
  } kCases[] = {
      {"planted by another user", 0, false},
      {"by the directory's owner", kNobody, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir victim_dir;
    const std::filesystem::path victim = victim_dir / "precious";
    WriteFile(victim, "precious");
    std::filesystem::remove(kConfigFileName);
    chmod(".", 01777);
    ASSERT_EQ(chown(".", c.directory_owner, c.directory_owner), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(1);
      _exit(symlink(victim.c_str(), kConfigFileName) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_EQ(status, 0);
    const std::string message = SaveConfig(Sample());
    if (c.followed) {
      EXPECT_EQ(message, "");
      EXPECT_EQ(ReadFile(victim), SampleBytes());
    } else {
      EXPECT_EQ(message,
                "cannot open brackwen.cnf: it is a symbolic link owned by nobody (uid 65534), who is neither you "
                "nor the directory's owner; not followed");
      EXPECT_EQ(ReadFile(victim), "precious");
    }
    ASSERT_EQ(chown(".", 0, 0), 0);
  }
}

}  // namespace
}  // namespace brackwen
