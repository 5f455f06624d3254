// The program in hostile surroundings, as real processes: resource limits
// set from outside, descriptors closed, a working directory that is gone,
// odd names and variables. Whatever is cut short, the record is as it was
// or as asked, and the program says so in one line.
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

// A write cut by a file size limit puts back the bytes it replaced, tail
// and all, and says that nothing was changed: --set, --load, and --edit,
// whose limit is lowered by its editor, after the early check.
TEST(HostileTest, AWriteCutPartWayChangesNothing) {
  const struct {
    const char* name;
    std::vector<std::string> limits;
    std::vector<std::string> args;
    std::string input;
    std::string editor;  // --edit's script
  } kCases[] = {
      {"--set", {"--fsize=100"}, {"--set", "BoxFore=3", "Line4=y"}, "", ""},
      {"--load", {"--fsize=100"}, {"--load"}, Changed(kGoldenText), ""},
      {"--edit", {}, {"--edit"}, "", "sed -i 's/^BoxFore = 1$/BoxFore = 3/' \"$1\"; prlimit --pid $PPID --fsize=100\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir / "brackwen.cnf", kOld);
    const std::vector<std::string> environment = c.editor.empty() ? std::vector<std::string>{} : Editor(dir, c.editor);
    const Ran run = Limited(c.limits, c.args, c.input, dir, environment);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), kFileTooLarge + " (nothing was changed)\n");
    EXPECT_TRUE(ReadFile(dir / "brackwen.cnf") == kOld) << "restored byte for byte";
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
      {{"--get", kLong}, "brackwen-config: unknown field " + kShown + "\n"},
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
