// End-to-end: the built program in a pseudo-terminal, its output read by a
// real terminal emulator, keys sent as a terminal sends them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "support/dialogue_text.h"
#include "support/golden_record.h"
#include "support/proc.h"
#include "support/pty_session.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/typical_answers.h"

namespace brackwen::testing {
namespace {

const std::vector<std::string> kPrompts = [] {
  std::vector<std::string> rows;
  for (size_t field = 1; field <= kFieldPrompts.size(); ++field) rows.push_back(PromptRow(field));
  return rows;
}();

// Answers the first pass, waiting for each prompt before typing.
void FirstPass(PtySession& s, const std::vector<std::string>& answers) {
  for (size_t k = 0; k < answers.size(); ++k) {
    ASSERT_TRUE(s.WaitForRow(static_cast<int>(k) + 4, kPrompts[k])) << "field " << k + 1;
    s.Type(answers[k] + "\r");
  }
}

class DialogueModeTest : public ::testing::Test {
 protected:
  std::unique_ptr<PtySession> Start(PtyOptions options = {}) {
    if (options.argv.empty()) options.argv = {BRACKWEN_BINARY};
    if (options.directory == ".") options.directory = dir_.path().string();
    auto session = std::make_unique<PtySession>(options);
    modes_before_ = session->ModesAtStart();
    return session;
  }

  void ExpectModesRestored(const PtySession& s) {
    const struct termios after = s.Modes();
    EXPECT_EQ(after.c_lflag, modes_before_.c_lflag);
    EXPECT_EQ(after.c_iflag, modes_before_.c_iflag);
    EXPECT_EQ(after.c_oflag, modes_before_.c_oflag);
    EXPECT_EQ(s.FileFlags() & O_NONBLOCK, 0) << "the shell would get a terminal that does not wait";
    // Keypad transmit, once switched on, is switched off again.
    const size_t keypad_on = s.output().rfind("\x1b[?1h");
    if (keypad_on != std::string::npos) {
      EXPECT_NE(s.output().find("\x1b[?1l", keypad_on), std::string::npos);
    }
  }

  // Ended with that exit status, or, when it is negative, by that signal.
  static void ExpectEnded(int status, int exit_code) {
    if (exit_code >= 0) {
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), exit_code);
    } else {
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), -exit_code);
    }
  }

  std::string File() const { return ReadFile(dir_ / "brackwen.cnf"); }
  bool FileExists() const { return std::filesystem::exists(dir_ / "brackwen.cnf"); }

  TempDir dir_;
  struct termios modes_before_ {};
};

const std::vector<std::string> kTypical = TypicalAnswers();

std::string Line40(const std::string& text) { return Padded(text, 40); }

TEST_F(DialogueModeTest, TypicalPath) {
  auto s = Start();
  ASSERT_TRUE(s->WaitForRow(4, kPrompts[0]));
  EXPECT_EQ(s->Row(1), Padded("                         Brackwen Configuration Program"));
  EXPECT_EQ(s->Row(20), Padded(std::string(34, ' ') + "Color Chart"));
  EXPECT_EQ(s->Row(21), Padded(kChartRows[1]));
  EXPECT_EQ(s->Row(24), Padded("15 = White"));
  EXPECT_EQ(s->CursorRow(), 4);
  EXPECT_EQ(s->CursorColumn(), 36);

  FirstPass(*s, kTypical);
  ASSERT_TRUE(s->WaitForRow(16, kConfirm));
  EXPECT_EQ(s->Row(1), Padded(""));
  EXPECT_EQ(s->Row(3), Padded("1. Box ForeGround Color :           1"));
  EXPECT_EQ(s->Row(7), Padded("5. Fill Character (Ascii) :         177"));
  EXPECT_EQ(s->Row(13), Padded("11. Line 4 Text :                   Have a nice day"));
  EXPECT_EQ(s->CursorColumn(), 38);

  s->Type("n\r");
  ASSERT_TRUE(s->WaitForRow(17, kWhichLine));
  s->Type("6\r");
  ASSERT_TRUE(s->WaitForRow(9, kPrompts[5]));
  for (int row : {1, 3, 8, 10, 16, 17}) EXPECT_EQ(s->Row(row), Padded("")) << row;
  s->Type("14\r");
  ASSERT_TRUE(s->WaitForRow(8, "6. Display ForeGround Color :       14"));
  ASSERT_TRUE(s->WaitForRow(16, kConfirm));
  s->Type("y\r");

  const int status = s->WaitExit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(File(), RecordBytes(kTypicalNumbers, {"Welcome to", "Brackwen", "", "Have a nice day"}));
  // What the operator saw stays, and the shell prompt goes under the chart.
  EXPECT_EQ(s->Row(16), Padded(std::string(kConfirm) + "y"));
  EXPECT_EQ(s->Row(24), Padded("15 = White"));
  EXPECT_EQ(s->CursorRow(), 25);
  EXPECT_EQ(s->CursorColumn(), 1);
  ExpectModesRestored(*s);
  EXPECT_EQ(s->output().find("\x1b[?1049"), std::string::npos) << "no alternate screen";
}

TEST_F(DialogueModeTest, WaysOut) {
  const std::string existing(200, 'E');
  struct Case {
    std::string name;
    std::function<void(PtySession&)> act;
    int exit_code;  // or -signal
  };
  std::vector<Case> cases = {
      {"F10 in the first pass",
       [](PtySession& s) {
         FirstPass(s, {"1", "0"});
         s.PressF10();
       },
       1},
      {"F10 with shift", [](PtySession& s) { s.Type("\x1b[21;2~"); }, 1},
      {"which line 12",
       [](PtySession& s) {
         FirstPass(s, kTypical);
         ASSERT_TRUE(s.WaitForRow(16, kConfirm));
         s.Type("N\r12\r");
       },
       1},
      {"Ctrl-C",
       [](PtySession& s) {
         FirstPass(s, {"3"});
         s.Type("\x03");
       },
       130},
      {"SIGTERM", [](PtySession& s) { s.Signal(SIGTERM); }, -SIGTERM},
      {"SIGHUP", [](PtySession& s) { s.Signal(SIGHUP); }, -SIGHUP},
      {"SIGQUIT", [](PtySession& s) { s.Signal(SIGQUIT); }, -SIGQUIT},
      {"SIGINT from outside", [](PtySession& s) { s.Signal(SIGINT); }, -SIGINT},
  };
  // Every other signal whose default action ends the program.
  for (int sig : {SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS,
                  SIGTRAP, SIGSTKFLT, SIGRTMIN, SIGRTMAX}) {
    cases.push_back({strsignal(sig), [sig](PtySession& s) { s.Signal(sig); }, -sig});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir_ / "brackwen.cnf", existing);
    PtyOptions options;
    options.in_child = [] {
      struct rlimit no_core = {0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
    };
    auto s = Start(options);
    ASSERT_TRUE(s->WaitForRow(4, kPrompts[0]));
    c.act(*s);
    const int status = s->WaitExit();
    ExpectEnded(status, c.exit_code);
    EXPECT_EQ(File(), existing);
    ExpectModesRestored(*s);
    EXPECT_EQ(s->Row(20), Padded(std::string(34, ' ') + "Color Chart")) << "the screen stays";
  }
}

// A terminal that takes no output (a reader that stopped, a line held by
// flow control): the ways out still end the program, and the modes come back.
TEST_F(DialogueModeTest, WaysOutWhileTheTerminalTakesNoOutput) {
  const struct {
    const char* name;
    std::function<void(PtySession&)> act;
    int exit_code;  // or -signal
  } kCases[] = {
      {"SIGTERM", [](PtySession& s) { s.Signal(SIGTERM); }, -SIGTERM},
      {"F10", [](PtySession& s) { s.PressF10(); }, 1},
      {"Ctrl-C", [](PtySession& s) { s.Type("\x03"); }, 130},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto s = Start();
    ASSERT_TRUE(s->WaitForRow(4, kPrompts[0]));
    s->StopOutput();
    s->Type("1" + std::string(4096, '\x0c'));  // an echo and many repaints that cannot go out
    c.act(*s);
    const int status = s->WaitExit();
    ASSERT_NE(status, -1) << "still running";
    ExpectEnded(status, c.exit_code);
    const struct termios after = s->Modes();
    EXPECT_EQ(after.c_lflag, modes_before_.c_lflag);
    EXPECT_EQ(after.c_iflag, modes_before_.c_iflag);
    EXPECT_EQ(s->FileFlags() & O_NONBLOCK, 0);
    EXPECT_FALSE(FileExists());
  }
  // Repaints asked for while the terminal takes nothing are merged: once it
  // takes output again, one screen comes, not one per Ctrl-L.
  auto s = Start();
  ASSERT_TRUE(s->WaitForRow(4, kPrompts[0]));
  s->StopOutput();
  s->Type("1" + std::string(4096, '\x0c'));
  const size_t before = s->output().size();
  s->StartOutput();
  ASSERT_TRUE(s->WaitForRow(4, std::string(kPrompts[0]) + "1"));
  s->PressF10();
  EXPECT_EQ(WEXITSTATUS(s->WaitExit()), 1);
  EXPECT_LT(s->output().size() - before, 256u * 1024) << "one repaint per Ctrl-L would be 7 MB";
}

TEST_F(DialogueModeTest, TerminalGoneEndsAtOnceWithoutSpinning) {
  auto s = Start();
  ASSERT_TRUE(s->WaitForRow(4, kPrompts[0]));
  s->Type("1\r");
  s->CloseMaster();
  const int status = s->WaitExit(3000);
  ASSERT_NE(status, -1) << "still running after its terminal went away";
  EXPECT_LT(s->CpuSeconds(), 1.0) << "spinning after the hangup";
  EXPECT_TRUE(WIFEXITED(status) || WIFSIGNALED(status));
  if (WIFEXITED(status)) {
    EXPECT_EQ(WEXITSTATUS(status), 1);
  }
  EXPECT_FALSE(FileExists());
}

TEST_F(DialogueModeTest, RefusedTerminals) {
  const struct {
    const char* name;
    PtyOptions options;
    const char* message;
  } kCases[] = {
      {"input not a terminal",
       [] {
         PtyOptions o;
         o.stdin_from_null = true;
         return o;
       }(),
       "brackwen-config: standard input and output must be a terminal"},
      {"output not a terminal",
       [] {
         PtyOptions o;
         o.in_child = [] { dup2(open("/dev/null", O_WRONLY), STDOUT_FILENO); };
         return o;
       }(),
       "brackwen-config: standard input and output must be a terminal"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto s = Start(c.options);
    const int status = s->WaitExit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_TRUE(s->WaitForRow(1, c.message)) << s->Row(1);
    ExpectModesRestored(*s);
  }
}

TEST_F(DialogueModeTest, UnknownTerminalTypeUsesBuiltInSequences) {
  PtyOptions options;
  options.environment = {"TERM=no-such-terminal", "LC_ALL=C.UTF-8"};
  auto s = Start(options);
  ASSERT_TRUE(s->WaitForRow(4, kPrompts[0]));
  s->Type("7");
  s->Press(VTERM_KEY_HOME);
  s->Type("1");
  s->Press(VTERM_KEY_END);
  ASSERT_TRUE(s->WaitForRow(4, std::string(kPrompts[0]) + "17"));
  s->Type("\r");  // out of range: asked again on a blanked row
  ASSERT_TRUE(s->WaitUntil([&] { return s->Row(4) == Padded(kPrompts[0]); }));
  s->Type("7\r");
  ASSERT_TRUE(s->WaitForRow(5, kPrompts[1]));
  s->PressF10();
  EXPECT_EQ(WEXITSTATUS(s->WaitExit()), 1);
}

TEST_F(DialogueModeTest, EditingKeysInApplicationMode) {
  auto s = Start();
  FirstPass(*s, TypicalAnswers(kNumberAnswers));
  ASSERT_TRUE(s->WaitForRow(11, kPrompts[7]));
  s->Type("bdX");
  s->Press(VTERM_KEY_BACKSPACE);
  s->Press(VTERM_KEY_LEFT);
  s->Type("c");
  s->Press(VTERM_KEY_HOME);
  s->Type("a");
  s->Press(VTERM_KEY_DEL);
  s->Press(VTERM_KEY_END);
  s->Type("\x1b");   // a lone ESC is dropped, and the key after it acts
  s->Type("e\x0c");  // Ctrl-L repaints and keeps the entry
  ASSERT_TRUE(s->WaitForRow(11, std::string(kPrompts[7]) + "acde"));
  s->Type("\r");
  ASSERT_TRUE(s->WaitForRow(12, kPrompts[8]));
  s->PressF10();
  EXPECT_EQ(WEXITSTATUS(s->WaitExit()), 1);
}

// Keys whose bytes a slow link splits, a terminal's own reports left in the
// input, and the application keypad: the keys act, and nothing of their
// bytes lands in an entry.
TEST_F(DialogueModeTest, SplitKeysTerminalReportsAndTheKeypad) {
  auto s = Start();
  FirstPass(*s, TypicalAnswers(kNumberAnswers - 1));
  ASSERT_TRUE(s->WaitForRow(10, kPrompts[6]));
  s->Press(VTERM_KEY_KP_1);  // ESC O q once the program has set keypad mode
  s->Press(VTERM_KEY_KP_ENTER);
  ASSERT_TRUE(s->WaitForRow(11, kPrompts[7]));
  EXPECT_EQ(s->Row(10), Padded(std::string(kPrompts[6]) + "1"));
  // In two reads: the second piece is typed once the program has read the
  // first, well within the decoder's wait.
  const auto later = [&](const std::string& first, const std::string& second) {
    const size_t before = BytesReadBy(s->pid());
    s->Type(first);
    ASSERT_TRUE(s->WaitUntil([&] { return BytesReadBy(s->pid()) >= before + first.size(); }));
    s->Type(second);
  };
  later("A\x1b]11;rgb:1e1e", "/1e1e/1e1e\x1b\\B");       // a colour report
  s->Type("\x1b[?64;1;2;6;9;15;16;17;18;21;22;28;29c");  // device attributes
  later("ab\x1b", "[Dc");                                // Left, split after its ESC
  later("\xc3", "\xa9\r");                               // é, split inside
  ASSERT_TRUE(s->WaitForRow(12, kPrompts[8]));
  EXPECT_EQ(s->Row(11), Padded(std::string(kPrompts[7]) + "ABac\xc3\xa9"
                                                          "b",
                               80 + 1));
  s->Type("\r\r\r");
  ASSERT_TRUE(s->WaitForRow(16, kConfirm));
  later("\x1b[2", "1~");  // F10, split inside
  EXPECT_EQ(WEXITSTATUS(s->WaitExit()), 1);
  EXPECT_FALSE(FileExists());
}

TEST_F(DialogueModeTest, Utf8TextIsStoredAsCodePageBytesAndShownAgain) {
  auto s = Start();
  FirstPass(*s, {"1", "0", "9", "0", "219", "15", "1", "caf\xc3\xa9 \xe2\x96\x91",
                 "\xe2\x82\xac"
                 "1",
                 "", ""});
  ASSERT_TRUE(s->WaitForRow(16, kConfirm));
  EXPECT_EQ(s->Row(10), Padded("8. Line 1 Text :                    caf\xc3\xa9 \xe2\x96\x91", 80 + 3));
  EXPECT_EQ(s->Row(11), Padded("9. Line 2 Text :                    1"));
  s->Type("Y\r");
  EXPECT_EQ(WEXITSTATUS(s->WaitExit()), 0);
  EXPECT_EQ(File().substr(14, 40), Line40("caf\x82 \xb0"));
}

TEST_F(DialogueModeTest, ResizeRepaintsAndTooSmallWaits) {
  auto s = Start();
  FirstPass(*s, {"1", "0"});
  ASSERT_TRUE(s->WaitForRow(6, kPrompts[2]));
  s->Type("1");
  ASSERT_TRUE(s->WaitForRow(6, std::string(kPrompts[2]) + "1"));
  s->Resize(20, 60);
  ASSERT_TRUE(s->WaitForRow(1, "Needs a terminal of 80x25; this one is 60x20. Make it"));
  EXPECT_EQ(s->Row(2).substr(0, 30), "larger, or press F10 to quit. ");
  // Typed where it cannot be seen: dropped. Ctrl-L after it shows the
  // notice again, so it has surely been read by then.
  const size_t before_typing = s->output().size();
  s->Type("2\x0c");
  ASSERT_TRUE(s->WaitUntil([&] { return s->output().find("Needs a terminal", before_typing) != std::string::npos; }));
  s->Resize(25, 80);
  ASSERT_TRUE(s->WaitForRow(6, std::string(kPrompts[2]) + "1 "));
  EXPECT_EQ(s->Row(1), Padded("                         Brackwen Configuration Program"));
  EXPECT_EQ(s->Row(21), Padded(kChartRows[1]));
  ASSERT_TRUE(s->WaitUntil([&] { return s->CursorRow() == 6 && s->CursorColumn() == 37; }));
  const size_t before_resize = s->output().size();
  s->Resize(30, 100);  // larger is fine: the same screen in the top-left corner
  // A repaint, not the screen that the emulator kept: it clears first.
  ASSERT_TRUE(s->WaitUntil([&] {
    return s->output().find("\x1b[2J", before_resize) != std::string::npos && s->CursorRow() == 6 &&
           s->CursorColumn() == 37 && s->Row(24).substr(0, 10) == "15 = White";
  }));
  EXPECT_EQ(s->Row(6).substr(0, 37), std::string(kPrompts[2]) + "1 ");
  s->PressF10();
  EXPECT_EQ(WEXITSTATUS(s->WaitExit()), 1);
}

TEST_F(DialogueModeTest, TooSmallAtStart) {
  PtyOptions options;
  options.rows = 24;
  auto s = Start(options);
  ASSERT_TRUE(s->WaitForRow(1, "Needs a terminal of 80x25; this one is 80x24."));
  s->Resize(25, 80);
  ASSERT_TRUE(s->WaitForRow(4, kPrompts[0]));
  s->Type("\x03");
  EXPECT_EQ(WEXITSTATUS(s->WaitExit()), 130);
}

// Far too small: the whole notice shows, wrapped, and nothing typed under
// it reaches the dialogue, which nobody can see; F10 still leaves.
TEST_F(DialogueModeTest, TooSmallTakesNoAnswersBlind) {
  PtyOptions options;
  options.rows = 10;
  options.columns = 40;
  auto s = Start(options);
  ASSERT_TRUE(s->WaitForRow(1, "Needs a terminal of 80x25; this one is"));
  const std::vector<std::string> kNotice = {"Needs a terminal of 80x25; this one is",
                                            "40x10. Make it larger, or press F10 to", "quit.", ""};
  for (size_t row = 0; row < kNotice.size(); ++row)
    EXPECT_EQ(s->Row(static_cast<int>(row) + 1), Padded(kNotice[row], 40));
  std::string blind;
  for (const std::string& answer : kTypical) blind += answer + "\r";
  // Ctrl-L last shows the notice again, once all before it has been read.
  const size_t before_typing = s->output().size();
  s->Type(blind + "Y\r\x0c");
  ASSERT_TRUE(s->WaitUntil([&] { return s->output().find("Needs a terminal", before_typing) != std::string::npos; }));
  EXPECT_FALSE(FileExists()) << "a record nobody saw reviewed";
  s->Resize(25, 80);
  ASSERT_TRUE(s->WaitForRow(4, kPrompts[0]));
  EXPECT_EQ(s->Row(4), Padded(kPrompts[0]));
  ASSERT_TRUE(s->WaitUntil([&] { return s->CursorRow() == 4 && s->CursorColumn() == 36; }));
  s->Resize(10, 40);
  ASSERT_TRUE(s->WaitForRow(1, "Needs a terminal of 80x25; this one is"));
  s->PressF10();
  ExpectEnded(s->WaitExit(), 1);
  ExpectModesRestored(*s);
  EXPECT_FALSE(FileExists());
}

TEST_F(DialogueModeTest, SuspendAndResume) {
  // A shell with job control around the program, as an operator has.
  PtyOptions options;
  options.argv = {"/bin/bash", "-c",
                  std::string("set -m; ") + BRACKWEN_BINARY + "; echo \"stopped $?\"; read -r; fg; echo \"ended $?\""};
  options.directory = dir_.path().string();
  auto s = std::make_unique<PtySession>(options);
  const struct termios before = s->ModesAtStart();
  FirstPass(*s, {"1"});
  ASSERT_TRUE(s->WaitForRow(5, kPrompts[1]));
  s->Type("5\x1a");
  ASSERT_TRUE(s->WaitUntil([&] {
    for (const auto& row : s->Rows()) {
      if (row.find("stopped 148") != std::string::npos) return true;
    }
    return false;
  }));
  const struct termios stopped = s->Modes();
  EXPECT_EQ(stopped.c_lflag, before.c_lflag) << "modes back while suspended";
  s->Type("\r");  // the shell's read, then fg
  ASSERT_TRUE(s->WaitForRow(5, std::string(kPrompts[1]) + "5"));
  EXPECT_EQ(s->Row(4), Padded(std::string(kPrompts[0]) + "1"));
  EXPECT_EQ(s->Row(20), Padded(std::string(34, ' ') + "Color Chart"));
  s->Type("\r");
  ASSERT_TRUE(s->WaitForRow(6, kPrompts[2]));
  s->PressF10();
  ASSERT_TRUE(s->WaitUntil([&] {
    return s->Row(25).find("ended 1") != std::string::npos || s->Row(24).find("ended 1") != std::string::npos;
  }));
}

// A record that cannot be written is refused before the first question,
// with the save's own message and no screen, and the directory is left as
// it was: nothing typed is lost to a save that could not work.
TEST_F(DialogueModeTest, EarlyCheckRefusesBeforeAnyScreen) {
  const bool root = geteuid() == 0;
  const struct {
    const char* name;
    std::function<void(const TempDir&)> prepare;
    bool as_nobody;
    std::vector<std::string> args;
    const char* message;
    rlim_t size_limit = RLIM_INFINITY;
  } kCases[] = {
      {"a file size limit below the record's size",
       [](const TempDir& d) { WriteFile(d / "brackwen.cnf", "old"); },
       false,
       {},
       "brackwen-config: error writing brackwen.cnf: File too large",
       100},
      {"a directory",
       [](const TempDir& d) { mkdir((d / "brackwen.cnf").c_str(), 0755); },
       false,
       {},
       "brackwen-config: cannot open brackwen.cnf: Is a directory"},
      {"a fifo",
       [](const TempDir& d) { mkfifo((d / "brackwen.cnf").c_str(), 0644); },
       false,
       {},
       "brackwen-config: cannot open brackwen.cnf: not a regular file"},
      {"a device",
       [](const TempDir& d) { symlink("/dev/null", (d / "brackwen.cnf").c_str()); },
       false,
       {},
       "brackwen-config: cannot open brackwen.cnf: not a regular file"},
      {"a missing directory",
       [](const TempDir&) {},
       false,
       {"-f", "gone/b.cnf"},
       "brackwen-config: cannot open gone/b.cnf: directory gone does not exist"},
      {"read-only file",
       [](const TempDir& d) {
         WriteFile(d / "brackwen.cnf", "old");
         chmod((d / "brackwen.cnf").c_str(), 0444);
         chown(d.path().c_str(), 65534, 65534);
       },
       true,
       {},
       "brackwen-config: cannot open brackwen.cnf: Permission denied"},
      {"another user's file",
       [](const TempDir& d) {
         WriteFile(d / "brackwen.cnf", "old");
         chmod((d / "brackwen.cnf").c_str(), 0644);
         chmod(d.path().c_str(), 0777);
       },
       true,
       {},
       "brackwen-config: cannot open brackwen.cnf: Permission denied"},
      {"read-only directory",
       [](const TempDir& d) { chmod(d.path().c_str(), 0555); },
       true,
       {},
       "brackwen-config: cannot open brackwen.cnf: Permission denied"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.as_nobody && !root && std::string(c.name) == "another user's file") continue;  // ours when not root
    TempDir dir;
    chmod(dir.path().c_str(), 0755);
    c.prepare(dir);
    std::vector<std::string> before;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) before.push_back(entry.path());
    PtyOptions options;
    options.directory = dir.path().string();
    TempDir bin;  // where an unprivileged user can surely run the program from
    options.argv = {BRACKWEN_BINARY};
    if (c.as_nobody) {
      chmod(bin.path().c_str(), 0755);
      std::filesystem::copy_file(BRACKWEN_BINARY, bin / "brackwen-config");
      options.argv = {(bin / "brackwen-config").string()};
      options.in_child = [root] {
        if (root && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(125);
      };
    }
    options.argv.insert(options.argv.end(), c.args.begin(), c.args.end());
    if (c.size_limit != RLIM_INFINITY) {
      options.in_child = [limit = c.size_limit] {
        const struct rlimit rl = {limit, limit};
        setrlimit(RLIMIT_FSIZE, &rl);
      };
    }
    auto s = Start(options);
    const int status = s->WaitExit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_TRUE(s->WaitForRow(1, c.message)) << s->Row(1);
    EXPECT_EQ(s->output().find("\x1b"), std::string::npos) << "no screen drawn";
    std::vector<std::string> after;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) after.push_back(entry.path());
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before) << "nothing left behind";
    if (std::filesystem::is_regular_file(dir / "brackwen.cnf")) {
      EXPECT_EQ(ReadFile(dir / "brackwen.cnf"), "old");
    }
  }
}

// Descriptors stepped up from the fewest the program starts with: the
// dialogue either refuses before any screen is drawn, or saves what was
// typed; the descriptors never run out only at the save. As users build
// it: the sanitizers need descriptors of their own.
TEST_F(DialogueModeTest, TooFewDescriptorsAreFoundBeforeTheQuestions) {
  bool saved = false;
  for (rlim_t limit = 4; limit < 64 && !saved; ++limit) {
    SCOPED_TRACE(std::to_string(limit) + " descriptors");
    TempDir dir;
    PtyOptions options;
    options.argv = {PLAIN_BINARY};
    options.directory = dir.path().string();
    options.in_child = [limit] {
      const struct rlimit rl = {limit, limit};
      setrlimit(RLIMIT_NOFILE, &rl);
    };
    auto s = Start(options);
    // The first question, or an end without it.
    if (!s->WaitForRow(4, kPrompts[0])) {
      const int status = s->WaitExit();
      ASSERT_TRUE(WIFEXITED(status));
      if (WEXITSTATUS(status) == 127) continue;  // the loader had no room for the libraries
      EXPECT_EQ(WEXITSTATUS(status), 2);
      EXPECT_EQ(s->output().find("\x1b["), std::string::npos) << "a screen was drawn";
      continue;
    }
    FirstPass(*s, kTypical);
    ASSERT_TRUE(s->WaitForRow(16, kConfirm));
    s->Type("y\r");
    ExpectEnded(s->WaitExit(), 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "brackwen.cnf"));
    saved = true;
  }
  EXPECT_TRUE(saved);
}

// A save that fails for a reason no check foresees: the error line, then
// the answers as text that --load takes back to the record that was typed.
TEST_F(DialogueModeTest, SaveThatFailsLateKeepsTheAnswers) {
  // Lowered once the early check has passed, as a limit can be from outside.
  const auto size_limit = [](const TempDir&, pid_t pid) {
    const struct rlimit rl = {100, 100};
    ASSERT_EQ(prlimit(pid, RLIMIT_FSIZE, &rl, nullptr), 0);
  };
  const std::string old_bytes = GoldenRecord() + "and a tail";
  const struct {
    const char* name;
    std::string existing;                               // the record before, if any
    std::function<void(const TempDir&, pid_t)> during;  // while the dialogue runs
    const char* message;
    bool stderr_closed = false;  // then the lines come on the terminal all the same
  } kCases[] = {
      {"file size limit", "", size_limit, "brackwen-config: error writing brackwen.cnf: File too large\n"},
      {"file size limit over a record", old_bytes, size_limit,
       "brackwen-config: error writing brackwen.cnf: File too large (nothing was changed)\n"},
      {"made a directory meanwhile", "", [](const TempDir& d, pid_t) { mkdir((d / "brackwen.cnf").c_str(), 0755); },
       "brackwen-config: cannot open brackwen.cnf: Is a directory"},
      {"made a directory meanwhile, stderr closed", "",
       [](const TempDir& d, pid_t) { mkdir((d / "brackwen.cnf").c_str(), 0755); },
       "brackwen-config: cannot open brackwen.cnf: Is a directory", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (!c.existing.empty()) WriteFile(dir / "brackwen.cnf", c.existing);
    PtyOptions options;
    options.directory = dir.path().string();
    if (c.stderr_closed) options.argv = {"/bin/sh", "-c", "exec \"$0\" 2>&-", BRACKWEN_BINARY};
    auto s = Start(options);
    FirstPass(*s, kTypical);
    ASSERT_TRUE(s->WaitForRow(16, kConfirm));
    c.during(dir, s->pid());
    s->Type("y\r");
    const int status = s->WaitExit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    ExpectModesRestored(*s);
    if (!c.existing.empty()) {
      EXPECT_TRUE(ReadFile(dir / "brackwen.cnf") == c.existing) << "restored byte for byte";
    }
    std::string output = s->output();
    output.erase(std::remove(output.begin(), output.end(), '\r'), output.end());
    const size_t error_at = output.find(c.message);
    ASSERT_NE(error_at, std::string::npos) << output;
    const std::string kHeading = "brackwen-config: the answers, as text for --load:\n";
    const size_t answers_at = output.find(kHeading, error_at);
    ASSERT_NE(answers_at, std::string::npos);
    const std::string answers = output.substr(answers_at + kHeading.size());
    EXPECT_EQ(std::count(answers.begin(), answers.end(), '\n'), 11) << answers;
    // Taken elsewhere, they give the record that was typed.
    TempDir elsewhere;
    PtyOptions load;
    load.argv = {BRACKWEN_BINARY, "--load", "-f", (elsewhere / "brackwen.cnf").string(),
                 (dir / "answers.txt").string()};
    std::filesystem::remove_all(dir / "brackwen.cnf");
    WriteFile(dir / "answers.txt", answers);
    load.directory = dir.path().string();
    PtySession loading(load);
    EXPECT_EQ(WEXITSTATUS(loading.WaitExit()), 0);
    EXPECT_EQ(ReadFile(elsewhere / "brackwen.cnf"),
              RecordBytes({1, 0, 9, 0, 177, 15, 1}, {"Welcome to", "Brackwen", "", "Have a nice day"}));
  }
}

// A save that waits for a lock held elsewhere: F10 still ends it, nothing
// written and the answers kept; a lock let go lets the save through.
TEST_F(DialogueModeTest, SaveWaitingForTheLock) {
  for (const bool quit : {true, false}) {
    SCOPED_TRACE(quit ? "F10 while it waits" : "the lock let go");
    TempDir dir;
    const std::string old_bytes(174, 'Q');
    WriteFile(dir / "brackwen.cnf", old_bytes);
    const int held = open((dir / "brackwen.cnf").c_str(), O_RDWR | O_CLOEXEC);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(held, F_OFD_SETLK, &lock), 0);
    PtyOptions options;
    options.directory = dir.path().string();
    auto s = Start(options);
    FirstPass(*s, kTypical);
    ASSERT_TRUE(s->WaitForRow(16, kConfirm));
    s->Type("y\r");
    ASSERT_TRUE(PollUntil([&] { return LockWaitedFor(dir / "brackwen.cnf"); })) << "it must wait for the lock";
    EXPECT_EQ(ReadFile(dir / "brackwen.cnf"), old_bytes);
    if (quit) {
      s->PressF10();
      ExpectEnded(s->WaitExit(), 1);
      EXPECT_EQ(ReadFile(dir / "brackwen.cnf"), old_bytes);
      EXPECT_NE(s->output().find("the answers, as text for --load:"), std::string::npos);
      close(held);
    } else {
      close(held);
      ExpectEnded(s->WaitExit(), 0);
      EXPECT_EQ(ReadFile(dir / "brackwen.cnf"),
                RecordBytes({1, 0, 9, 0, 177, 15, 1}, {"Welcome to", "Brackwen", "", "Have a nice day"}));
    }
    ExpectModesRestored(*s);
  }
}

TEST_F(DialogueModeTest, Arguments) {
  const struct {
    std::vector<std::string> args;
    int status;
    const char* first_line;
  } kCases[] = {
      {{"--help"}, 0, "Usage: brackwen-config [--help | --version]"},
      {{"-h"}, 0, "Usage: brackwen-config [--help | --version]"},
      {{"--version"}, 0, "brackwen-config 1."},
      {{"--frobnicate"}, 2, "brackwen-config: unexpected argument '--frobnicate'"},
      // The argument named is the one that is wrong, not the option before it.
      {{"--help", "x"}, 2, "brackwen-config: unexpected argument 'x'"},
      {{"--help", "--version"}, 2, "brackwen-config: unexpected argument '--version'"},
      {{"--show", "a", "b"}, 2, "brackwen-config: unexpected argument 'b'"},
      {{"--check", "--frobnicate"}, 2, "brackwen-config: unexpected argument '--frobnicate'"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args[0]);
    PtyOptions options;
    options.argv = {BRACKWEN_BINARY};
    options.argv.insert(options.argv.end(), c.args.begin(), c.args.end());
    options.directory = dir_.path().string();
    PtySession s(options);
    const int status = s.WaitExit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    // The first line, however far the rest scrolls it up.
    EXPECT_TRUE(s.WaitUntil([&] { return s.output().starts_with(c.first_line); })) << s.output();
    if (c.status == 2) {
      EXPECT_EQ(s.Row(2), Padded("Try 'brackwen-config --help'."));
    }
    EXPECT_FALSE(FileExists());
  }
}

// The C locale knows no encoding: every byte from 0xa0 is a character,
// stored and shown as typed; a valid UTF-8 character is refused whole.
TEST_F(DialogueModeTest, CLocaleTakesEveryByteAsTyped) {
  PtyOptions options;
  options.environment = {"TERM=xterm", "LC_ALL=C"};
  auto s = Start(options);
  FirstPass(*s, TypicalAnswers(kNumberAnswers));
  ASSERT_TRUE(s->WaitForRow(11, kPrompts[7]));
  s->Type(
      "a\xc3\xa9"
      "b\r");
  ASSERT_TRUE(s->WaitForRow(12, kPrompts[8]));
  EXPECT_EQ(s->Row(11), Padded(std::string(kPrompts[7]) + "ab"));
  std::string every_byte;
  for (int byte = 0xa0; byte <= 0xc7; ++byte) every_byte += static_cast<char>(byte);
  s->Type(
      "A\xb1"
      "B\r" +
      every_byte + "\r\xf0\xfe\xff\r");
  ASSERT_TRUE(s->WaitForRow(16, kConfirm));
  EXPECT_NE(s->output().find("A\xb1"
                             "B"),
            std::string::npos)
      << "shown as typed";
  s->Type("y\r");
  ExpectEnded(s->WaitExit(), 0);
  EXPECT_EQ(File().substr(14), Padded("ab", 40) +
                                   Padded("A\xb1"
                                          "B",
                                          40) +
                                   every_byte.substr(0, 40) + Padded("\xf0\xfe\xff", 40));
  ExpectModesRestored(*s);
}

TEST_F(DialogueModeTest, ContinuedAfterAStopComesBackInRawModeAndRepaints) {
  auto s = Start();
  FirstPass(*s, {"4"});
  ASSERT_TRUE(s->WaitForRow(5, kPrompts[1]));
  s->Signal(SIGSTOP);
  // Whoever stopped it may have put the terminal back into cooked mode.
  tcsetattr(s->master(), TCSANOW, &modes_before_);
  s->Type("\x0c");
  s->Signal(SIGCONT);
  ASSERT_TRUE(s->WaitUntil([&] { return (s->Modes().c_lflag & ICANON) == 0; }));
  s->Type("3\r");
  ASSERT_TRUE(s->WaitForRow(6, kPrompts[2]));
  EXPECT_EQ(s->Row(5), Padded(std::string(kPrompts[1]) + "3"));
  s->PressF10();
  EXPECT_EQ(WEXITSTATUS(s->WaitExit()), 1);
  ExpectModesRestored(*s);
}

// The same path on the terminal types operators have, each with its own
// terminfo quirks (padding in vt100, no application keypad in ansi).
TEST_F(DialogueModeTest, CommonTerminalTypes) {
  for (const char* term : {"xterm-256color", "vt100", "vt220", "linux", "screen", "tmux-256color", "ansi"}) {
    SCOPED_TRACE(term);
    TempDir dir;
    PtyOptions options;
    options.directory = dir.path().string();
    options.environment = {std::string("TERM=") + term, "LC_ALL=C.UTF-8"};
    auto s = Start(options);
    FirstPass(*s, kTypical);
    ASSERT_TRUE(s->WaitForRow(16, kConfirm));
    EXPECT_EQ(s->Row(13), Padded("11. Line 4 Text :                   Have a nice day"));
    EXPECT_EQ(s->Row(21), Padded(kChartRows[1]));
    EXPECT_EQ(s->output().find("$<"), std::string::npos) << "terminfo padding sent as text";
    s->Type("y\r");
    const int status = s->WaitExit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFile(dir / "brackwen.cnf").size(), 174u);
    EXPECT_EQ(s->CursorRow(), 25);
    ExpectModesRestored(*s);
  }
}

// A FIFO where libtinfo would look for the terminal's entry, in the
// user's own folder or under $TERMINFO: never opened, so nothing waits on
// it; the built-in strings serve.
TEST_F(DialogueModeTest, PlantedTerminfoFifoNeverWaits) {
  WriteFile(dir_ / "brackwen.cnf", GoldenRecord());
  for (const bool own_folder : {true, false}) {
    SCOPED_TRACE(own_folder ? "~/.terminfo" : "$TERMINFO");
    TempDir home;
    const std::filesystem::path folder = own_folder ? home / ".terminfo" : home / "info";
    std::filesystem::create_directories(folder / "x");
    ASSERT_EQ(mkfifo((folder / "x" / "xhfifo").c_str(), 0644), 0);
    PtyOptions options;
    options.environment = {"TERM=xhfifo", "HOME=" + home.path().string(), "LC_ALL=C.UTF-8"};
    if (!own_folder) options.environment.push_back("TERMINFO=" + folder.string());
    auto s = Start(options);
    ASSERT_TRUE(s->WaitForRow(4, kPrompts[0])) << s->Row(1);
    s->PressF10();
    ExpectEnded(s->WaitExit(), 1);
    options.argv = {BRACKWEN_BINARY, "--preview"};
    auto preview = Start(options);
    ExpectEnded(preview->WaitExit(), 0);
  }
}

// Terminfo entries compiled to ask for a string where the program passes a
// number: such a capability is replaced by the built-in string, so neither
// the dialogue nor the preview can be made to crash by TERMINFO.
TEST_F(DialogueModeTest, CraftedTerminfoNeverCrashes) {
  const std::string kCup = "cup=\\E[%i%p1%d;%p2%dH, ";
  const std::string kColours = "setaf=\\E[3%p1%dm, setab=\\E[4%p1%dm, ";
  const std::string kEntries[] = {"cup=%p1%s%p2%s, " + kColours, kCup + "setaf=%p1%s, setab=%p1%l, ",
                                  "cup=%p9%d%p2%d, setaf=\\E[3%p1%dm, setab=%p1%s, "};
  WriteFile(dir_ / "brackwen.cnf", GoldenRecord());
  for (const std::string& entry : kEntries) {
    SCOPED_TRACE(entry);
    TempDir terminfo;
    WriteFile(terminfo / "evil.src", std::string("evil|crafted,\n\tcols#80, lines#25, colors#8, clear=\\E[H\\E[2J, "
                                                 "el=\\E[K, sgr0=\\E[m, cr=\\r, ") +
                                         entry + "\n");
    ASSERT_EQ(
        RunCommand({"/usr/bin/tic", "-o", terminfo.path().string(), (terminfo / "evil.src").string()}, "", dir_.path())
            .status,
        0);
    PtyOptions options;
    options.environment = {"TERM=evil", "TERMINFO=" + terminfo.path().string(), "LC_ALL=C.UTF-8"};
    auto s = Start(options);
    ASSERT_TRUE(s->WaitForRow(4, kPrompts[0])) << s->Row(4);
    EXPECT_EQ(s->Row(1), Padded(std::string(25, ' ') + "Brackwen Configuration Program"));
    s->PressF10();
    ExpectEnded(s->WaitExit(), 1);
    ExpectModesRestored(*s);

    options.argv = {BRACKWEN_BINARY, "--preview"};
    auto preview = Start(options);
    ExpectEnded(preview->WaitExit(), 0);
    preview->Settle();
    EXPECT_EQ(preview->Cell(2, 2).back, 0);  // the record's fill on black, by the built-in setab
    EXPECT_EQ(preview->Cell(1, 1).fore, 4);  // its box in blue, by the built-in setaf
  }
}

}  // namespace
}  // namespace brackwen::testing
