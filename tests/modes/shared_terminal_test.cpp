// The terminal is shared with the shell and its background jobs: the
// program's own file flags never reach them, a job writing to the same
// terminal throughout the dialogue is never refused, and the keys of the
// common terminal types mean what they say.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "support/dialogue_text.h"
#include "support/proc.h"
#include "support/pty_session.h"
#include "support/temp_dir.h"

namespace brackwen::testing {
namespace {

const std::string kFirstPrompt = PromptRow(1);

bool SharedFlagsNonBlocking(const PtySession& s) { return (s.FileFlags() & O_NONBLOCK) != 0; }

TEST(SharedTerminalTest, ABackgroundWriterIsNeverRefused) {
  TempDir dir;
  PtyOptions options;
  // The writer starts once the dialogue is up and writes far more than the
  // terminal buffers; it reports whether any write failed.
  options.argv = {"/bin/bash", "-c",
                  "(until [ -e go ]; do sleep 0.01; done; for i in $(seq 30000); do echo x || exit 9; done) & "
                  "writer=$!; echo $writer > writer.pid; \"$0\"; status=$?; wait $writer; echo \"writer $? dialogue "
                  "$status\" > result",
                  BRACKWEN_BINARY};
  options.directory = dir.path().string();
  PtySession s(options);
  ASSERT_TRUE(s.WaitForRow(4, kFirstPrompt));
  EXPECT_FALSE(SharedFlagsNonBlocking(s)) << "the shell's file description is the program's own";
  WriteFile(dir / "go", "");
  // Nothing is read meanwhile, so the terminal's buffer fills and the writer
  // waits in its write.
  const pid_t writer = std::stoi(ReadFile(dir / "writer.pid"));
  ASSERT_TRUE(PollUntil([&] { return BlockedIn(writer, SYS_write); })) << "the writer never filled the terminal";
  // Stopped and continued behind the program's back, meanwhile.
  s.Signal(SIGSTOP);
  s.Signal(SIGCONT);
  ASSERT_TRUE(s.WaitUntil([&] { return s.output().size() > 30000 * 2; }, 20000));
  EXPECT_FALSE(SharedFlagsNonBlocking(s));
  s.Type("\x0c");  // the writer scrolled the screen: repaint
  ASSERT_TRUE(s.WaitForRow(4, kFirstPrompt));
  s.PressF10();
  ASSERT_TRUE(s.WaitUntil([&] { return std::filesystem::exists(dir / "result"); }, 20000));
  s.WaitExit();
  EXPECT_EQ(ReadFile(dir / "result"), "writer 0 dialogue 1\n");
  EXPECT_FALSE(SharedFlagsNonBlocking(s));
}

// The keys whose strings differ between terminal types.
TEST(SharedTerminalTest, KeysOfTerminalTypes) {
  const std::string kLine2 = PromptRow(9);
  const struct {
    const char* name;
    const char* term;
    std::function<void(PtySession&)> keys;  // typed at the first prompt
    int row;
    std::string shows;
  } kCases[] = {
      {"vt100's keypad 8 is a digit, though kf10 says the same bytes", "vt100",
       [](PtySession& s) {
         s.Press(VTERM_KEY_KP_8);
         s.Type("\r");
       },
       4, std::string(kFirstPrompt) + "8"},
      {"CR LF is one Enter", "xterm",
       [](PtySession& s) { s.Type("1\r\n0\r\n9\r\n0\r\n177\r\n15\r\n1\r\nabc\r\nx\r\n"); }, 12,
       std::string(kLine2) + "x"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    PtyOptions options;
    options.argv = {BRACKWEN_BINARY};
    options.directory = dir.path().string();
    options.environment = {std::string("TERM=") + c.term, "LC_ALL=C.UTF-8"};
    PtySession s(options);
    ASSERT_TRUE(s.WaitForRow(4, kFirstPrompt));
    c.keys(s);
    EXPECT_TRUE(s.WaitForRow(c.row, c.shows)) << s.Row(c.row);
    s.PressF10();
    EXPECT_EQ(WEXITSTATUS(s.WaitExit()), 1);
  }
  // rxvt's Ctrl-F10 quits as F10 does.
  TempDir dir;
  PtyOptions options;
  options.argv = {BRACKWEN_BINARY};
  options.directory = dir.path().string();
  options.environment = {"TERM=rxvt", "LC_ALL=C.UTF-8"};
  PtySession s(options);
  ASSERT_TRUE(s.WaitForRow(4, kFirstPrompt));
  s.Type("\x1b[21^");
  const int status = s.WaitExit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
}  // namespace brackwen::testing
