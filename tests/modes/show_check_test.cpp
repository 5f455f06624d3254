// --show and --check on what may or may not be a record.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "support/golden_record.h"
#include "support/held_lock.h"
#include "support/proc.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace brackwen::testing {
namespace {

TEST(ShowCheckTest, ShowAndCheckOnFilesThatAreNoRecord) {
  TempDir dir;
  WriteFile(dir / "good", GoldenRecord());
  WriteFile(dir / "short", GoldenRecord().substr(0, 100));
  std::string out_of_range = GoldenRecord();
  out_of_range[2] = 8;       // BoxBack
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

// A reader beside a writer that is half-way through its write waits for
// the write to end, under the lock, and never shows half of it.
TEST(ShowCheckTest, AWriteHalfDoneIsWaitedFor) {
  const std::string kOld = GoldenRecord();
  std::string changed = kOld;
  changed[0] = 3;                   // BoxFore
  changed.replace(134, 4, "Late");  // Line4
  const struct {
    std::vector<std::string> args;
    std::string out;  // of the whole new record
  } kReaders[] = {
      {{"--get", "BoxFore", "Line4"}, "3\nLate a nice day\n"},
      {{"--show", "--json"}, ""},
      {{"--preview", "--svg"}, ""},
  };
  for (const auto& reader : kReaders) {
    SCOPED_TRACE(reader.args[0]);
    TempDir dir;
    WriteFile(dir / "brackwen.cnf", kOld);
    std::string whole_out = reader.out;
    if (whole_out.empty()) {
      WriteFile(dir / "brackwen.cnf", changed);
      whole_out = RunProgram(reader.args, "", dir.path()).out;
      WriteFile(dir / "brackwen.cnf", kOld);
    }
    // The writer: the lock taken, the first of its two writes made.
    HeldLock writer(dir / "brackwen.cnf");
    const int fd = open((dir / "brackwen.cnf").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_EQ(pwrite(fd, changed.data(), 2, 0), 2);
    Ran read;
    std::thread reading([&] { read = RunProgram(reader.args, "", dir.path()); });
    const bool waited = PollUntil([&] { return LockWaitedFor(dir / "brackwen.cnf"); });
    ASSERT_EQ(pwrite(fd, changed.data() + 2, changed.size() - 2, 2), static_cast<ssize_t>(changed.size() - 2));
    close(fd);
    writer.Release();
    reading.join();
    EXPECT_TRUE(waited) << "the reader did not wait for the lock";
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out, whole_out) << "half of a write was read";
  }
}

// A record from a stream that never ends (/dev/zero, yes): its head is
// read and its tail counted as far as 1 MiB, and no further, so the run
// ends; a tail within that is counted to the byte. A run that read on
// would be ended by `timeout` (status 124).
TEST(ShowCheckTest, AnEndlessStreamEnds) {
  TempDir dir;
  const std::string more = "# more than 1048576 bytes follow the record in standard input\n";
  const struct {
    const char* source;
    const char* mode;
    int status;
    std::string last_line;  // of --show's output
  } kCases[] = {
      {"< /dev/zero", "--show", 0, more},
      {"< /dev/zero", "--check", 0, ""},
      {"yes |", "--show", 0, more},
      {"yes |", "--check", 1, ""},
      {"head -c 1048750 /dev/zero |", "--show", 0, "# 1048576 more bytes follow the record in standard input\n"},
      {"head -c 1048751 /dev/zero |", "--show", 0, more},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.source) + " " + c.mode);
    const std::string script = std::string(c.source) + " timeout 60 \"$0\" " + c.mode + " -";
    const Ran run = RunCommand({"/bin/sh", "-c", script, BRACKWEN_BINARY}, "", dir.path());
    EXPECT_EQ(run.status, c.status) << run.err;
    if (!c.last_line.empty()) {
      ASSERT_GE(run.out.size(), c.last_line.size());
      EXPECT_EQ(run.out.substr(run.out.size() - c.last_line.size()), c.last_line);
    }
  }
}

}  // namespace
}  // namespace brackwen::testing
