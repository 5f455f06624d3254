// The record's files against kills and sizes, as real processes on real
// files: a write killed at any moment leaves the record whole and nothing
// else beside it, and a record followed by gigabytes is read and changed by
// its head alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "support/golden_record.h"
#include "support/proc.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace brackwen::testing {
namespace {

// Enough kills to land in every step many times over (15 random ones found
// the fault of a second link), few enough that a loaded machine runs them
// well within the test's time.
constexpr int kKills = 100;
// Each run of the backup copies and syncs a tail: fewer of them.
constexpr int kBackupKills = 60;
// Without unnamed files a run is shorter (the program as users build it)
// and more of the kills miss it: more runs, for some 40 kills each.
constexpr int kKillsWithoutUnnamedFiles = 120;
constexpr int kBackupKillsWithoutUnnamedFiles = 100;

// How a run is made: the program, and what its environment holds besides
// the locale (a preloaded shim).
struct Program {
  const char* binary = BRACKWEN_BINARY;
  std::vector<std::string> environment;
};

// The program started in `dir` with nothing on its standard streams.
pid_t Start(const std::filesystem::path& dir, const std::vector<std::string>& args, const Program& program) {
  std::vector<char*> argv = {const_cast<char*>(program.binary)};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> variables = {"LC_ALL=C.UTF-8"};
  variables.insert(variables.end(), program.environment.begin(), program.environment.end());
  std::vector<char*> env;
  for (std::string& variable : variables) env.push_back(variable.data());
  env.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) dup2(null, fd);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), env.data());
    _exit(127);
  }
  return pid;
}

// As on a file system without unnamed files (NFS, some FUSE mounts), as
// users build the program: the sanitizers refuse a library preloaded ahead
// of them.
const Program kWithoutUnnamedFiles = {PLAIN_BINARY, {"LD_PRELOAD=" NO_TMPFILE_LIBRARY}};

// Runs `args` `kills` times, each killed by SIGKILL after a random pause
// of up to one and a half unhurried runs' length, so the kills fall all
// along the run and some miss it; `check` is asked after each. What it asserts holds wherever a kill
// lands, or none does. Returns how many runs the kill ended.
int KillAtRandom(const std::filesystem::path& dir, const std::vector<std::string>& args,
                 const std::function<void()>& prepare, const std::function<void()>& check, int kills = kKills,
                 const Program& program = {}) {
  using Clock = std::chrono::steady_clock;
  std::vector<Clock::duration> lengths;
  for (int i = 0; i < 3; ++i) {
    prepare();
    const auto start = Clock::now();
    int status = 0;
    waitpid(Start(dir, args, program), &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "an unhurried run failed";
    lengths.push_back(Clock::now() - start);
    check();
  }
  std::sort(lengths.begin(), lengths.end());
  const long longest = std::chrono::duration_cast<std::chrono::microseconds>(lengths[1]).count() * 3 / 2;
  std::mt19937 random(35);
  std::uniform_int_distribution<long> pause(0, longest);
  int killed = 0;
  for (int i = 0; i < kills && !::testing::Test::HasFatalFailure(); ++i) {
    prepare();
    const pid_t pid = Start(dir, args, program);
    std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    killed += WIFSIGNALED(status);
    check();
  }
  std::printf("%d of %d runs were killed before they ended (kills within %ld us)\n", killed, kills, longest);
  return killed;
}

std::vector<std::string> Names(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// What a killed writer may leave where there are no unnamed files: its
// locked temporary file, ".brackwen.cnf." and six letters, never a name
// that a reader takes for a record or a backup.
bool IsTemporary(const std::string& name) {
  return name.size() == 20 && name.starts_with(".brackwen.cnf.") &&
         std::all_of(name.begin() + 14, name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// The two ways a record's files are made: as unnamed files, and under
// locked temporary names where the file system has no unnamed files.
struct Way {
  Program program;
  bool leaves_temporaries;
  int kills;
};
const Way kUnnamed = {{}, false, kKills};
const Way kNamed = {kWithoutUnnamedFiles, true, kKillsWithoutUnnamedFiles};

// After the kills: one more write, unkilled, takes away every temporary
// name a killed writer left.
void ExpectNoTemporaryAfterOneMoreRun(const std::filesystem::path& dir, const std::vector<std::string>& args,
                                      const Program& program) {
  int status = 0;
  waitpid(Start(dir, args, program), &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (const std::string& name : Names(dir)) EXPECT_FALSE(IsTemporary(name)) << "left after the next write: " << name;
}

// A first save killed anywhere, in a folder that everybody shares: the
// folder holds nothing, or the whole record under its name with one link;
// never a partial record or a second link, nor a temporary name that the
// next write does not take away.
void KillFirstSaves(const Way& way) {
  const std::string record = GoldenRecord();
  std::vector<std::string> args = {"--set"};
  for (const std::string& pair : GoldenSetArguments()) args.push_back(pair);
  TempDir dir;
  chmod(dir.path().c_str(), 01777);
  const auto prepare = [&] { std::filesystem::remove(dir / "brackwen.cnf"); };
  KillAtRandom(
      dir.path(), args, prepare,
      [&] {
        for (const std::string& name : Names(dir.path())) {
          if (way.leaves_temporaries && IsTemporary(name)) continue;
          ASSERT_EQ(name, "brackwen.cnf");
          ASSERT_EQ(std::filesystem::hard_link_count(dir / "brackwen.cnf"), 1u);
          ASSERT_TRUE(ReadFile(dir / "brackwen.cnf") == record) << "a partial record";
        }
      },
      way.kills, way.program);
  prepare();
  ExpectNoTemporaryAfterOneMoreRun(dir.path(), args, way.program);
}

TEST(KillsTest, AFirstSaveKilledAnywhereLeavesTheRecordOrNothing) { KillFirstSaves(kUnnamed); }
TEST(KillsTest, WithoutUnnamedFilesAFirstSaveKilledAnywhereLeavesTheRecordOrNothing) { KillFirstSaves(kNamed); }

// A --set --backup killed anywhere, the record followed by a tail long
// enough that copying it is much of the run: the record is the old or the
// new one, every backup present holds the old bytes whole, and nothing
// else is left that the next write does not take away.
void KillBackups(const Way& way, int kills, size_t tail) {
  const std::string old_bytes = GoldenRecord() + std::string(tail, 't');
  std::string new_bytes = old_bytes;
  new_bytes[0] = 3;
  const std::vector<std::string> args = {"--set", "--backup", "BoxFore=3"};
  TempDir dir;
  const auto prepare = [&] { WriteFile(dir / "brackwen.cnf", old_bytes); };
  KillAtRandom(
      dir.path(), args, prepare,
      [&] {
        const std::string now = ReadFile(dir / "brackwen.cnf");
        ASSERT_TRUE(now == old_bytes || now == new_bytes) << "the record is neither the old nor the new one";
        for (const std::string& name : Names(dir.path())) {
          if (name == "brackwen.cnf" || (way.leaves_temporaries && IsTemporary(name))) continue;
          ASSERT_TRUE(name.starts_with("brackwen.cnf.") && name.ends_with("~")) << "left behind: " << name;
          ASSERT_TRUE(ReadFile(dir / name) == old_bytes) << "a partial backup: " << name;
          struct stat copy;
          struct stat record;
          ASSERT_EQ(stat((dir / name).c_str(), &copy), 0);
          ASSERT_EQ(stat((dir / "brackwen.cnf").c_str(), &record), 0);
          ASSERT_EQ(copy.st_mode & 07777, record.st_mode & 0777) << "a backup without its mode: " << name;
          std::filesystem::remove(dir / name);
        }
      },
      kills, way.program);
  prepare();
  ExpectNoTemporaryAfterOneMoreRun(dir.path(), args, way.program);
}

TEST(KillsTest, ABackupKilledAnywhereIsWholeOrAbsent) { KillBackups(kUnnamed, kBackupKills, 1 << 20); }
TEST(KillsTest, WithoutUnnamedFilesABackupKilledAnywhereIsWholeOrAbsent) {
  KillBackups(kNamed, kBackupKillsWithoutUnnamedFiles, 4 << 20);
}

// A record followed by a sparse tail of 4 GiB: every mode reads its head
// and no more, so it holds its lock for as long as any record, and a
// change keeps the tail's size.
TEST(KillsTest, AHugeTailIsNeverRead) {
  TempDir dir;
  constexpr off_t kTail = off_t{4} << 30;
  WriteFile(dir / "brackwen.cnf", GoldenRecord());
  ASSERT_EQ(truncate((dir / "brackwen.cnf").c_str(), kTail + 174), 0);
  const struct {
    std::vector<std::string> args;
    std::string out;
  } kCases[] = {
      {{"--get", "BoxFore"}, "1\n"},
      {{"--check"}, ""},
      {{"--show", "--json"}, ""},
      {{"--set", "BoxFore=3"}, ""},
      {{"--set", "--backup", "-n", "BoxFore=4"}, ""},
      {{"--diff", "-"}, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args[0]);
    const Ran run = RunProgram(c.args, c.args[0] == "--diff" ? kGoldenText : "", dir.path());
    EXPECT_LE(run.status, 1) << run.err;
    if (!c.out.empty()) {
      EXPECT_EQ(run.out, c.out);
    }
    // Its own start reads a little (the loader, the sanitizers' maps).
    EXPECT_LT(run.read_bytes, 4u << 20) << "the tail was read";
  }
  EXPECT_EQ(std::filesystem::file_size(dir / "brackwen.cnf"), static_cast<uintmax_t>(kTail + 174));
  EXPECT_EQ(RunProgram({"--get", "BoxFore"}, "", dir.path()).out, "3\n");
}

}  // namespace
}  // namespace brackwen::testing
