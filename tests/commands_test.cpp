// --show, --check and --load as a script uses them: the built program with
// pipes for its standard input, output and error, no terminal at all.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/pty_session.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace brackwen::testing {
namespace {

const std::string kText =
    "BoxFore = 1\n"
    "BoxBack = 0\n"
    "FillFore = 9\n"
    "FillBack = 0\n"
    "FillChar = 177\n"
    "DisplayFore = 14\n"
    "DisplayBack = 1\n"
    "Line1 = \"Welcome to caf\xc3\xa9\"\n"
    "Line2 = \"Brackwen\"\n"
    "Line3 = \"\"\n"
    "Line4 = \"Have a nice day\"\n";

std::string Record() {
  std::string bytes("\x01\x00\x00\x00\x09\x00\x00\x00\xb1\x00\x0e\x00\x01\x00", 14);
  bytes += Padded("Welcome to caf\x82", 40) + Padded("Brackwen", 40) + Padded("", 40) + Padded("Have a nice day", 40);
  return bytes;
}

TEST(CommandsTest, LoadThenShowThenLoadElsewhere) {
  TempDir first, second;
  const Ran load = RunProgram({"--load"}, kText, first.path());
  EXPECT_EQ(load.status, 0) << load.err;
  EXPECT_EQ(load.out + load.err, "");
  EXPECT_EQ(ReadFile(first / "brackwen.cnf"), Record());

  const Ran show = RunProgram({"--show"}, "", first.path());
  EXPECT_EQ(show.status, 0) << show.err;
  // As loaded, with the fill character's glyph as a comment.
  std::string with_glyph = kText;
  with_glyph.replace(with_glyph.find("177") + 3, 0, "  # \xe2\x96\x92");
  EXPECT_EQ(show.out, with_glyph);
  const Ran in_c = RunProgram({"--show", "brackwen.cnf"}, "", first.path(), "C");
  EXPECT_NE(in_c.out.find("Line1 = \"Welcome to caf\\x82\"\n"), std::string::npos) << in_c.out;

  // Piped into a load in another directory, in either locale: the same file.
  for (const Ran* shown : {&show, &in_c}) {
    std::filesystem::remove(second / "brackwen.cnf");
    const Ran again = RunProgram({"--load", "-"}, shown->out, second.path());
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(ReadFile(second / "brackwen.cnf"), Record());
  }
}

TEST(CommandsTest, LoadIsAllOrNothing) {
  TempDir dir;
  const std::string existing = Record() + "tail of the file";
  WriteFile(dir / "brackwen.cnf", existing);
  std::string bad = kText;
  bad.replace(bad.find("DisplayBack = 1"), 15, "DisplayBack = 9");
  const Ran run = RunProgram({"--load"}, bad, dir.path());
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "brackwen-config: standard input:7: DisplayBack: 9 is not 0 to 7\n");
  EXPECT_EQ(ReadFile(dir / "brackwen.cnf"), existing);

  WriteFile(dir / "record.txt", bad);
  EXPECT_EQ(RunProgram({"--load", "record.txt"}, "", dir.path()).err,
            "brackwen-config: record.txt:7: DisplayBack: 9 is not 0 to 7\n");

  // A good text over a longer file: the tail and the inode are kept.
  struct stat before, after;
  stat((dir / "brackwen.cnf").c_str(), &before);
  std::string changed = kText;
  changed.replace(changed.find("BoxFore = 1"), 11, "BoxFore = 2");
  EXPECT_EQ(RunProgram({"--load"}, changed, dir.path()).status, 0);
  stat((dir / "brackwen.cnf").c_str(), &after);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(ReadFile(dir / "brackwen.cnf"), "\x02" + existing.substr(1));
  const std::string shown = RunProgram({"--show"}, "", dir.path()).out;
  EXPECT_EQ(shown.substr(shown.find("# 16")),
            "# 16 more bytes follow the record in brackwen.cnf\n");
}

TEST(CommandsTest, ShowAndCheckOnFilesThatAreNoRecord) {
  TempDir dir;
  WriteFile(dir / "good", Record());
  WriteFile(dir / "short", Record().substr(0, 100));
  std::string out_of_range = Record();
  out_of_range[2] = 8;  // BoxBack
  out_of_range[8] = '\xff';  // FillChar 255 is fine; 0x01ff is not
  out_of_range[9] = '\x01';
  WriteFile(dir / "out-of-range", out_of_range);
  mkdir((dir / "directory").c_str(), 0755);
  const struct {
    const char* file;
    int show_status;
    int check_status;
    const char* check_err;
  } kCases[] = {
      {"good", 0, 0, ""},
      {"short", 2, 1, "brackwen-config: short: 100 bytes, fewer than the 174 of a record\n"},
      {"out-of-range", 0, 1,
       "brackwen-config: out-of-range: BoxBack is 8, not 0 to 7\n"
       "brackwen-config: out-of-range: FillChar is 511, not 0 to 255\n"},
      {"missing", 2, 2, "brackwen-config: cannot open missing: No such file or directory\n"},
      {"directory", 2, 2, "brackwen-config: cannot open directory: Is a directory\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file);
    const Ran show = RunProgram({"--show", c.file}, "", dir.path());
    EXPECT_EQ(show.status, c.show_status) << show.err;
    if (c.show_status != 0) {
      EXPECT_EQ(show.out, "") << "nothing on standard output";
      EXPECT_NE(show.err, "");
    }
    const Ran check = RunProgram({"--check", c.file}, "", dir.path());
    EXPECT_EQ(check.status, c.check_status);
    EXPECT_EQ(check.err, c.check_err);
  }
  EXPECT_NE(RunProgram({"--show", "out-of-range"}, "", dir.path()).out.find("FillChar = 511\n"), std::string::npos);
}

// What an option prints is not lost silently: a full disk is reported.
TEST(CommandsTest, AFailedWriteOfWhatIsPrintedIsReported) {
  TempDir dir;
  WriteFile(dir / "brackwen.cnf", Record());
  for (const char* option : {"--help", "--version", "--show"}) {
    SCOPED_TRACE(option);
    const Ran run = RunProgram({option}, "", dir.path(), "C.UTF-8", "/dev/full");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "brackwen-config: error writing standard output: No space left on device\n");
  }
}

}  // namespace
}  // namespace brackwen::testing
