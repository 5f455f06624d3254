// The program in hostile surroundings, as real processes: resource limits
// set from outside, descriptors closed, a working directory that is gone,
// odd names and variables. Whatever is cut short, the record is as it was
// or as asked, and the program says so in one line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "support/golden_record.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace brackwen::testing {
namespace {

const std::string kOld = GoldenRecord() + "and a tail that stays";
const std::string kFileTooLarge = "brackwen-config: error writing brackwen.cnf: File too large";

// The program under `limits` (prlimit's options) in `dir`.
Ran Limited(const std::vector<std::string>& limits, const std::vector<std::string>& args, const std::string& input,
            const TempDir& dir, const std::vector<std::string>& environment = {}) {
  std::vector<std::string> command = {"/usr/bin/prlimit"};
  command.insert(command.end(), limits.begin(), limits.end());
  command.push_back("--");
  command.push_back(BRACKWEN_BINARY);
  command.insert(command.end(), args.begin(), args.end());
  return RunCommand(command, input, dir.path(), "C.UTF-8", nullptr, environment);
}

// An editor script in `dir`, as EDITOR names it.
std::vector<std::string> Editor(const TempDir& dir, const std::string& script) {
  WriteFile(dir / "editor.sh", "#!/bin/sh\n" + script);
  chmod((dir / "editor.sh").c_str(), 0700);
  std::filesystem::create_directories(dir / "tmp");
  return {"PATH=/usr/bin:/bin", "TMPDIR=" + (dir / "tmp").string(), "EDITOR=" + (dir / "editor.sh").string()};
}

std::string Changed(const std::string& text) {
  std::string changed = text;
  changed.replace(changed.find("BoxFore = 1"), 11, "BoxFore = 3");
  return changed;
}

// The record's time, to tell that not a byte was written.
struct timespec Modified(const std::filesystem::path& path) {
  struct stat info = {};
  EXPECT_EQ(stat(path.c_str(), &info), 0);
  return info.st_mtim;
}
bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Every name in `dir` but the record's, the editor's and its workspace's.
std::vector<std::string> Others(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename();
    if (name != "brackwen.cnf" && name != "editor.sh" && name != "tmp") names.push_back(name);
  }
  return names;
}

// A file size limit already in force when a write begins, or lowered by
// --edit's editor after the early check: nothing is made or written (the
// record's time unchanged, no backup), and it says so in one line, never
// ended by SIGXFSZ part way.
TEST(HostileTest, ALimitInForceWritesNothing) {
  const struct {
    const char* name;
    std::vector<std::string> limits;
    std::vector<std::string> args;
    std::string input;
    std::string editor;  // --edit's script
  } kCases[] = {
      {"--set --backup", {"--fsize=100"}, {"--set", "--backup", "BoxFore=3", "Line4=y"}, "", ""},
      {"--load --backup", {"--fsize=100"}, {"--load", "--backup"}, Changed(kGoldenText), ""},
      {"--edit", {}, {"--edit"}, "", "sed -i 's/^BoxFore = 1$/BoxFore = 3/' \"$1\"; prlimit --pid $PPID --fsize=100\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir / "brackwen.cnf", kOld);
    const struct timespec old_time = {1000000000, 0};
    const struct timespec times[2] = {old_time, old_time};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir / "brackwen.cnf").c_str(), times, 0), 0);
    const std::vector<std::string> environment = c.editor.empty() ? std::vector<std::string>{} : Editor(dir, c.editor);
    const Ran run = Limited(c.limits, c.args, c.input, dir, environment);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), kFileTooLarge + " (nothing was changed)\n");
    EXPECT_TRUE(ReadFile(dir / "brackwen.cnf") == kOld);
    EXPECT_TRUE(SameTime(Modified(dir / "brackwen.cnf"), old_time)) << "a byte was written";
    EXPECT_EQ(Others(dir), std::vector<std::string>{}) << "a backup was made";
  }
  // --edit of a new record whose text alone is over the limit: the text's
  // write is the error, and the workspace goes.
  for (const char* limit : {"180", "250", "299"}) {
    SCOPED_TRACE(std::string("--edit of a new record under ") + limit + " bytes");
    TempDir dir;
    const std::vector<std::string> environment = Editor(dir, "touch \"$0.ran\"\n");
    const Ran run = Limited({std::string("--fsize=") + limit}, {"--edit"}, "", dir, environment);
    EXPECT_EQ(run.signal, 0) << "ended by signal " << run.signal;
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find(": File too large"), std::string::npos) << run.err;
    EXPECT_TRUE(std::filesystem::is_empty(dir / "tmp")) << "the workspace stayed";
    EXPECT_FALSE(std::filesystem::exists(dir / "editor.sh.ran")) << "the editor ran";
    EXPECT_FALSE(std::filesystem::exists(dir / "brackwen.cnf"));
  }
}

// A write that a failing disk cuts (EIO), at once or part way: the bytes it
// replaced are put back, tail and all, it says that nothing was changed,
// and the backup it made for the change is taken away again. As users
// build it: the sanitizers refuse a library preloaded ahead of them.
TEST(HostileTest, AWriteCutPartWayChangesNothing) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    std::string editor;  // --edit's script
  } kCases[] = {
      {"--set --backup", {"--set", "--backup", "BoxFore=3", "Line4=y"}, "", ""},
      {"--load --backup", {"--load", "--backup"}, Changed(kGoldenText), ""},
      {"--edit --backup", {"--edit", "--backup"}, "", "sed -i 's/^BoxFore = 1$/BoxFore = 3/' \"$1\"\n"},
  };
  for (const char* cut : {"0", "100"}) {
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + ", cut after " + cut + " bytes");
      TempDir dir;
      WriteFile(dir / "brackwen.cnf", kOld);
      std::vector<std::string> environment = c.editor.empty() ? std::vector<std::string>{} : Editor(dir, c.editor);
      environment.push_back("LD_PRELOAD=" CUT_WRITE_LIBRARY);
      environment.push_back(std::string("CUT_WRITE_BYTES=") + cut);
      std::vector<std::string> command = {PLAIN_BINARY};
      command.insert(command.end(), c.args.begin(), c.args.end());
      const Ran run = RunCommand(command, c.input, dir.path(), "C.UTF-8", nullptr, environment);
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1),
                "brackwen-config: error writing brackwen.cnf: Input/output error (nothing was changed)\n");
      EXPECT_TRUE(ReadFile(dir / "brackwen.cnf") == kOld) << "restored byte for byte";
      EXPECT_EQ(Others(dir), std::vector<std::string>{}) << "no change, no copy";
    }
  }
}

// Where the write would fail, the modes that only say what it would do
// fail with its words, never "changed", and --edit says so before its
// editor starts: under a size limit, and in a working directory that is
// gone (where --load, beside them, fails the same way).
TEST(HostileTest, WhatTheWriteWouldRefuseIsRefusedFirst) {
  TempDir tools;  // the editor and its workspace, away from the record
  const std::vector<std::string> environment = Editor(tools, "touch \"$0.ran\"\n");
  std::string json;
  {
    TempDir shown;
    WriteFile(shown / "brackwen.cnf", GoldenRecord());
    json = RunProgram({"--show", "--json"}, "", shown.path()).out;
    json.replace(json.find("\"BoxFore\": 1"), 12, "\"BoxFore\": 3");
  }
  std::vector<std::string> dry_set = {"-n", "--set", "BoxFore=3"};
  for (const char* field : {"BoxBack=0", "FillFore=9", "FillBack=0", "FillChar=177", "DisplayFore=14", "DisplayBack=1",
                            "Line1=a", "Line2=b", "Line3=", "Line4=c"}) {
    dry_set.push_back(field);
  }
  const std::vector<std::vector<std::string>> kModes = {
      {"--diff"}, {"--diff", "--json"}, dry_set, {"--edit"}, {"--load"}};
  for (const bool gone : {false, true}) {
    for (const auto& args : kModes) {
      if (!gone && args[0] == "--load") continue;  // the write itself: cut and put back, above
      SCOPED_TRACE((gone ? "a deleted working directory, " : "a size limit, ") + args[0] +
                   (args.size() > 1 ? " " + args[1] : ""));
      TempDir dir;
      if (!gone) WriteFile(dir / "brackwen.cnf", kOld);
      std::vector<std::string> command = {"/bin/sh", "-c", gone ? "rmdir \"$PWD\" && exec \"$@\"" : "exec \"$@\"",
                                          "sh"};
      if (!gone) command.insert(command.end(), {"/usr/bin/prlimit", "--fsize=100", "--"});
      command.push_back(BRACKWEN_BINARY);
      command.insert(command.end(), args.begin(), args.end());
      const std::string input = args.size() > 1 && args[1] == "--json" ? json : Changed(kGoldenText);
      const Ran run = RunCommand(command, input, dir.path(), "C.UTF-8", nullptr, environment);
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.out, "");
      // The write's own reason: for a directory that is gone, the kernel's.
      const std::string expected = gone ? "brackwen-config: cannot open brackwen.cnf: " : kFileTooLarge + "\n";
      EXPECT_EQ(run.err.substr(0, expected.size()), expected) << run.err;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
      EXPECT_FALSE(std::filesystem::exists(tools / "editor.sh.ran")) << "the editor ran";
      if (!gone) {
        EXPECT_TRUE(ReadFile(dir / "brackwen.cnf") == kOld);
      }
    }
  }
}

// `-f -` would be standard input to the readers and a file to the
// writers; an empty name is no file. Both are usage errors in every mode.
TEST(HostileTest, NamesThatAreNoRecord) {
  const std::vector<std::vector<std::string>> kModes = {
      {},         {"--line"}, {"--show"}, {"--check"},  {"--get", "BoxFore"}, {"--set", "BoxFore=1"},
      {"--load"}, {"--diff"}, {"--edit"}, {"--preview"}};
  const struct {
    std::vector<std::string> option;
    const char* message;
  } kNames[] = {
      {{"-f", "-"}, "brackwen-config: -f -: a record is a file; write ./- for a file named -\n"},
      {{"--file=-"}, "brackwen-config: -f -: a record is a file; write ./- for a file named -\n"},
      {{"-f", ""}, "brackwen-config: -f: an empty name\n"},
  };
  TempDir dir;
  for (const auto& name : kNames) {
    for (const auto& mode : kModes) {
      std::vector<std::string> args = name.option;
      args.insert(args.end(), mode.begin(), mode.end());
      SCOPED_TRACE(args[0] + " " + (args.size() > 1 ? args[1] : ""));
      const Ran run = RunProgram(args, kGoldenText, dir.path());
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.err, std::string(name.message) + "Try 'brackwen-config --help'.\n");
      EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "a file was written";
    }
  }
}

// Variables and descriptors as a careless or hostile parent leaves them:
// a blank editor variable counts as unset, and the editor never starts
// with its standard input closed.
TEST(HostileTest, EditorsEnvironment) {
  const struct {
    const char* name;
    std::vector<std::string> variables;  // beside EDITOR, the script
    const char* shell;                   // how the program is started
  } kCases[] = {
      {"VISUAL blank", {"VISUAL=   "}, "exec \"$@\""},
      {"VISUAL a tab", {"VISUAL=\t"}, "exec \"$@\""},
      {"standard input closed", {}, "exec \"$@\" <&-"},
      {"every standard stream closed", {}, "exec \"$@\" <&- >&- 2>&-"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir / "brackwen.cnf", GoldenRecord());
    std::vector<std::string> environment =
        Editor(dir, "readlink /proc/self/fd/0 > \"$0.stdin\"\nsed -i 's/^BoxFore = 1$/BoxFore = 3/' \"$1\"\n");
    environment.insert(environment.end(), c.variables.begin(), c.variables.end());
    const Ran run = RunCommand({"/bin/sh", "-c", c.shell, "sh", BRACKWEN_BINARY, "--edit"}, "", dir.path(), "C.UTF-8",
                               nullptr, environment);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(dir / "brackwen.cnf")[0], 3) << "the editor's change was saved";
    const std::string stdin_was = ReadFile(dir / "editor.sh.stdin");
    EXPECT_NE(stdin_was, "") << "the editor started with its standard input closed";
  }
}

// What a message quotes of an argument is cut after 200 characters.
TEST(HostileTest, LongArgumentsAreCutInMessages) {
  const std::string kLong(100000, 'x');
  const std::string kShown = "'" + std::string(200, 'x') + "...'";
  const struct {
    std::vector<std::string> args;
    std::string err;
  } kCases[] = {
      {{"--set", kLong}, "brackwen-config: expected NAME=VALUE, not " + kShown + "\n"},
      {{"--get", kLong},
       "brackwen-config: unknown field " + kShown +
           " (the fields are BoxFore, BoxBack, FillFore, FillBack, FillChar, DisplayFore, DisplayBack, Line1, Line2, "
           "Line3, Line4)\n"},
      {{"--set", "BoxFore=" + kLong}, "brackwen-config: BoxFore: " + kShown + " is not a whole number\n"},
      {{"--schema", kLong}, "brackwen-config: unexpected argument " + kShown + "\n"},
  };
  TempDir dir;
  WriteFile(dir / "brackwen.cnf", GoldenRecord());
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args[0]);
    const Ran run = RunProgram(c.args, "", dir.path());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), c.err);
  }
}

// Out of memory anywhere: under an address-space limit stepped up from the
// least in which the program starts at all, every run ends with exit 0,
// or with one line and exit 2; never an abort. As users build it: the
// sanitizers cannot run under such a limit.
TEST(HostileTest, OutOfMemoryIsOneLine) {
  TempDir dir;
  WriteFile(dir / "brackwen.cnf", GoldenRecord());
  const std::string text = RunProgram({"--show"}, "", dir.path()).out;
  std::string json = RunProgram({"--show", "--json"}, "", dir.path()).out;
  json.insert(json.rfind('}'), std::string(60000, ' '));  // 60 KB of one object
  const struct {
    std::vector<std::string> args;
    const std::string& input;
  } kModes[] = {{{"--set", "--json"}, json}, {{"--load"}, text}, {{"--show", "--json"}, text}};
  const auto run = [&](rlim_t limit, const std::vector<std::string>& args, const std::string& input) {
    std::vector<std::string> command = {"/usr/bin/prlimit", "--as=" + std::to_string(limit), "--", PLAIN_BINARY};
    command.insert(command.end(), args.begin(), args.end());
    return RunCommand(command, input, dir.path());
  };
  constexpr rlim_t kStep = 16 << 10;
  rlim_t least = 1 << 20;
  for (; least < (rlim_t{64} << 20); least += kStep) {
    // Below it the kernel or the loader gives up before the program is there.
    const int status = run(least, {"--version"}, "").status;
    if (status == 0 || status == 2) break;
  }
  ASSERT_LT(least, rlim_t{64} << 20) << "the program never started";
  int succeeded = 0;
  int out_of_memory = 0;
  for (rlim_t limit = least; limit < least + (rlim_t{2} << 20); limit += kStep) {
    for (const auto& mode : kModes) {
      SCOPED_TRACE(mode.args[0] + " under " + std::to_string(limit) + " bytes");
      const Ran ran = run(limit, mode.args, mode.input);
      ASSERT_TRUE(ran.status == 0 || ran.status == 2) << ran.status << " " << ran.signal << " " << ran.err;
      if (ran.status == 2) {
        ASSERT_EQ(std::count(ran.err.begin(), ran.err.end(), '\n'), 1) << ran.err;
        out_of_memory += ran.err == "brackwen-config: out of memory\n";
      }
      succeeded += ran.status == 0;
    }
  }
  EXPECT_GT(out_of_memory, 0) << "no limit was tight enough to matter";
  EXPECT_GT(succeeded, 0) << "no limit was loose enough to work";
  std::printf("from %lu bytes: %d runs out of memory, %d succeeded\n", static_cast<unsigned long>(least), out_of_memory,
              succeeded);
}

}  // namespace
}  // namespace brackwen::testing
