// Where a record's text may come from: any readable source, endless and
// binary ones refused at once, a record and its text told apart.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/golden_record.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace brackwen::testing {
namespace {

// Endless and binary sources are refused after a few bytes, never read to
// their end: a NUL, a byte that is not UTF-8, a line too long, or nothing.
TEST(RecordInputTest, EndlessAndBinarySourcesEndAtOnce) {
  TempDir dir;
  WriteFile(dir / "late-nul", std::string(100 * 1024, '\n') + std::string(1, '\0') + "x");
  WriteFile(dir / "empty", "");
  RunCommand({"/bin/sh", "-c", "printf 'BoxFore = 1\\n' | gzip > text.gz"}, "", dir.path());
  const struct {
    const char* source;
    const char* err;  // nullptr: any message, the source being random
  } kCases[] = {
      {"/dev/zero",
       "brackwen-config: /dev/zero: not text (a NUL byte at offset 0); it looks like a record, which --show prints "
       "as text\n"},
      {"/dev/urandom", nullptr},
      {"late-nul", "brackwen-config: late-nul: not text (a NUL byte at offset 102400)\n"},
      {"text.gz", "brackwen-config: text.gz:1: not valid UTF-8\n"},
      {"/bin/sh", "brackwen-config: /bin/sh: not text (a NUL byte at offset 7)\n"},
      {"empty", "brackwen-config: empty: empty (no field)\n"},
      {"/dev/null", "brackwen-config: /dev/null: empty (no field)\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.source);
    for (const char* mode : {"--load", "--diff"}) {
      const Ran run = RunProgram({mode, c.source, "-f", "out.cnf"}, "", dir.path());
      EXPECT_EQ(run.status, 2);
      if (c.err) {
        EXPECT_EQ(run.err, c.err);
      }
      EXPECT_NE(run.err.find(c.source), std::string::npos) << run.err;
      EXPECT_FALSE(std::filesystem::exists(dir / "out.cnf"));
    }
  }
}

// The text may come from anything that can be read, not only a file.
TEST(RecordInputTest, LoadReadsTextFromAnySource) {
  TempDir dir;
  WriteFile(dir / "text", kGoldenText);
  mkfifo((dir / "fifo").c_str(), 0600);
  const struct {
    const char* name;
    std::vector<std::string> command;
  } kCases[] = {
      {"a FIFO", {"/bin/bash", "-c", "cat text > fifo & exec \"$0\" --load fifo -f out.cnf", BRACKWEN_BINARY}},
      {"a pipe", {"/bin/bash", "-c", "cat text | \"$0\" --load - -f out.cnf", BRACKWEN_BINARY}},
      {"/dev/stdin", {"/bin/bash", "-c", "\"$0\" --load /dev/stdin -f out.cnf < text", BRACKWEN_BINARY}},
      {"a process substitution", {"/bin/bash", "-c", "\"$0\" --load <(cat text) -f out.cnf", BRACKWEN_BINARY}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir / "out.cnf");
    const Ran run = RunCommand(c.command, "", dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(dir / "out.cnf"), GoldenRecord());
  }
  const Ran directory = RunProgram({"--load", "."}, "", dir.path());
  EXPECT_EQ(directory.err, "brackwen-config: cannot read .: Is a directory\n");
  const Ran missing = RunProgram({"--load", "nothing"}, "", dir.path());
  EXPECT_EQ(missing.err, "brackwen-config: cannot read nothing: No such file or directory\n");

  // Any number of comment lines; one line too long is named.
  std::string commented;
  for (int i = 0; i < 20000; ++i) commented += "# a comment\n\n";
  EXPECT_EQ(RunProgram({"--load", "-f", "out.cnf"}, commented + kGoldenText, dir.path()).status, 0);
  const Ran overlong =
      RunProgram({"--load", "-f", "out.cnf"}, "\n# " + std::string(5000, 'x') + "\n" + kGoldenText, dir.path());
  EXPECT_EQ(overlong.status, 2);
  EXPECT_EQ(overlong.err, "brackwen-config: standard input:2: a line longer than 4096 bytes\n");
}

// Mix-ups of the record and its text are named, with the option meant.
TEST(RecordInputTest, RecordAndTextMixUps) {
  TempDir dir;
  WriteFile(dir / "text", kGoldenText);
  WriteFile(dir / "brackwen.cnf", GoldenRecord());
  const Ran check = RunProgram({"--check", "text"}, "", dir.path());
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.err, "brackwen-config: text holds a record's text, not a record; --load writes a record from it\n");
  const Ran load = RunProgram({"--load", "brackwen.cnf", "-f", "x.cnf"}, "", dir.path());
  EXPECT_EQ(load.status, 2);
  EXPECT_EQ(load.err,
            "brackwen-config: brackwen.cnf: not text (a NUL byte at offset 1); it looks like a record, which --show "
            "prints as text\n");
  // A byte-order mark, as some editors save, is no fault.
  EXPECT_EQ(RunProgram({"--load", "-f", "bom.cnf"}, "\xef\xbb\xbf" + kGoldenText, dir.path()).status, 0);
  EXPECT_EQ(ReadFile(dir / "bom.cnf"), GoldenRecord());
}

}  // namespace
}  // namespace brackwen::testing
