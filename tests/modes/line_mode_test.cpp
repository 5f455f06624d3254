// The dialogue line by line, as a dumb terminal or a screen reader takes
// it: the same steps, checks and record bytes as the full screen, and not
// one escape sequence in what the program sends.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>

#include "support/dialogue_text.h"
#include "support/golden_record.h"
#include "support/pty_session.h"
#include "support/temp_dir.h"
#include "support/typical_answers.h"

namespace brackwen::testing {
namespace {

const std::vector<std::string>& kPrompts = kFieldPrompts;

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class LineModeTest : public ::testing::Test {
 protected:
  std::unique_ptr<PtySession> Start(const char* term, bool line_option) {
    PtyOptions options;
    options.argv = {BRACKWEN_BINARY};
    if (line_option) options.argv.push_back("--line");
    options.directory = dir_.path().string();
    options.environment = {std::string("TERM=") + term, "LC_ALL=C.UTF-8"};
    return std::make_unique<PtySession>(options);
  }
  // Waits until the prompt has been asked `times` times in all, then types.
  static void Answer(PtySession& s, const std::string& prompt, size_t times, const std::string& entry) {
    ASSERT_TRUE(s.WaitUntil([&] { return Count(s.output(), prompt) >= times; })) << prompt << " x" << times;
    s.Type(entry + "\r");
  }
  std::string File() const { return ReadFile(dir_ / "brackwen.cnf"); }

  TempDir dir_;
};

// The typical path with two corrections, on a dumb terminal and with
// --line on xterm: the same bytes as the full screen saves.
TEST_F(LineModeTest, TypicalPathWithCorrections) {
  for (const auto& [term, option] : {std::pair{"dumb", false}, std::pair{"xterm", true}}) {
    SCOPED_TRACE(term);
    std::filesystem::remove(dir_ / "brackwen.cnf");
    auto s = Start(term, option);
    const struct termios before = s->ModesAtStart();
    for (size_t k = 0; k < std::size(kTypicalAnswers); ++k) Answer(*s, kPrompts[k], 1, kTypicalAnswers[k]);
    Answer(*s, kConfirm, 1, "n");
    Answer(*s, kWhichLine, 1, "6");
    Answer(*s, kPrompts[5], 2, "14");
    Answer(*s, kConfirm, 2, "N");
    Answer(*s, kWhichLine, 2, "9");
    Answer(*s, kPrompts[8], 2, "Brackwen " + std::string(40, 'x'));  // cut to 40, with a note
    Answer(*s, kConfirm, 3, "y");
    const int status = s->WaitExit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(File(),
              RecordBytes(kTypicalNumbers, {"Welcome to", "Brackwen " + std::string(31, 'x'), "", "Have a nice day"}));
    const std::string& out = s->output();
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << "no escape sequence at all";
    EXPECT_EQ(Count(out, "Color Chart"), 1u) << "the chart once";
    EXPECT_EQ(Count(out, "Brackwen Configuration Program"), 1u);
    EXPECT_EQ(Count(out, "1. Box ForeGround Color :           1"), 3u) << "each review lists every row";
    EXPECT_NE(out.find("(only the first 40 characters are kept)"), std::string::npos);
    EXPECT_TRUE(out.ends_with("Saved to brackwen.cnf.\r\n")) << out.substr(out.size() - 80);
    if (!option) {
      EXPECT_NE(out.find("brackwen-config: terminal type 'dumb' cannot place the cursor; asking line by line"),
                std::string::npos);
    }
    const struct termios after = s->Modes();
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
  }
}

// Asked again as the full screen asks; and the ways out with their statuses.
TEST_F(LineModeTest, AskedAgainAndWaysOut) {
  const struct {
    const char* name;
    std::vector<std::string> entries;  // after the first prompt
    int exit_code;                     // negative: that signal
    size_t first_prompt_asked;         // times the first field's prompt was given
    std::vector<std::string> reasons;  // said before each time it is asked again, in order
  } kCases[] = {
      {"out of range, not a number, empty",
       {"16", "x", "", "99999", "3", "\x1b[21~"},
       1,
       5,
       {"16 is not 0 to 15", "not a whole number", "empty", "99999 is not 0 to 15"}},
      {"a character outside the code page",
       {"1\xe2\x82\xac", "\x1b[21~"},
       1,
       2,
       {"'\xe2\x82\xac' is not in code page 437"}},
      {"F10's bytes at the start of an entry", {"\x1b[21~"}, 1, 1, {}},
      {"F10's bytes in the middle of a line", {"1\x1b[21~2"}, 1, 1, {}},
      {"numbers past 16 bits",
       {"65551", "32768", "-32769", "\x1b[21~"},
       1,
       4,
       {"65551 is not 0 to 15", "32768 is not 0 to 15", "-32769 is not 0 to 15"}},
      {"end of file", {"\x04"}, 1, 1, {}},
      {"Ctrl-C", {"\x03"}, 130, 1, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir_ / "brackwen.cnf", "old");
    auto s = Start("dumb", false);
    ASSERT_TRUE(s->WaitUntil([&] { return Count(s->output(), kPrompts[0]) >= 1; }));
    for (size_t i = 0; i < c.entries.size(); ++i) {
      const std::string& entry = c.entries[i];
      // Ctrl-C and Ctrl-D act as they are typed; the rest with Enter.
      s->Type(entry == "\x03" || entry == "\x04" ? entry : entry + "\r");
      if (i + 1 < c.entries.size()) {
        const std::string prompt = i + 1 < c.first_prompt_asked ? kPrompts[0] : kPrompts[1];
        const size_t times = i + 1 < c.first_prompt_asked ? i + 2 : 1;
        ASSERT_TRUE(s->WaitUntil([&] { return Count(s->output(), prompt) >= times; }));
      }
    }
    const int status = s->WaitExit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), c.exit_code);
    const std::string& out = s->output();
    EXPECT_EQ(Count(out, kPrompts[0]), c.first_prompt_asked);
    size_t at = 0;
    for (const std::string& reason : c.reasons) {
      at = out.find("\r\n" + reason + "\r\n  " + kPrompts[0], at);
      EXPECT_NE(at, std::string::npos) << reason << " before the prompt again in " << out;
    }
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
    EXPECT_TRUE(out.ends_with("Nothing saved.\r\n")) << out;
    // Alone on its line, also when it ended at a prompt (Ctrl-D, Ctrl-C).
    EXPECT_TRUE(out.ends_with("\nNothing saved.\r\n")) << out;
    EXPECT_EQ(File(), "old") << "nothing saved";
  }
}

// All eleven answers pasted at once after the first prompt: the terminal
// echoes them there, and the transcript still gives every prompt in order,
// each followed by its answer, as a listener needs to hear it.
TEST_F(LineModeTest, AnswersTypedAheadFollowTheirPrompts) {
  auto s = Start("dumb", false);
  const std::vector<std::string> kAnswers = {"1",  "0", "9",       "0", "177", "15", "1", "caf\xc3\xa9 \xc2\xa2",
                                             "to", "",  "Brackwen"};
  ASSERT_TRUE(s->WaitUntil([&] { return Count(s->output(), kPrompts[0]) >= 1; }));
  std::string pasted;
  for (const std::string& answer : kAnswers) pasted += answer + "\r";
  s->Type(pasted + "maybe\r");
  Answer(*s, kConfirm, 2, "y");
  EXPECT_EQ(WEXITSTATUS(s->WaitExit()), 0);
  const std::string& out = s->output();
  // Past the terminal's own echo of the paste, each prompt and its answer.
  size_t at = out.find(kPrompts[1]);
  ASSERT_NE(at, std::string::npos);
  for (size_t k = 1; k < kAnswers.size(); ++k) {
    SCOPED_TRACE(kPrompts[k]);
    at = out.find(kPrompts[k] + kAnswers[k] + "\r\n", at);
    ASSERT_NE(at, std::string::npos) << out;
  }
  EXPECT_NE(out.find(std::string(kConfirm) + "maybe\r\nY or N\r\n" + kConfirm, at), std::string::npos) << out;
  // The review shows é and ¢ in the terminal's encoding, never the
  // record's bytes 0x82 and 0x9b (a C1 control and a CSI there).
  EXPECT_NE(out.find("8. Line 1 Text :                    caf\xc3\xa9 \xc2\xa2"), std::string::npos) << out;
  EXPECT_EQ(out.find_first_of("\x82\x9b"), std::string::npos);
  EXPECT_EQ(File(), RecordBytes({1, 0, 9, 0, 177, 15, 1}, {"caf\x82 \x9b", "to", "", "Brackwen"}));
}

// A confirmation asked again and again scrolls the window, not the list.
TEST_F(LineModeTest, RepeatedConfirmationPrintsOnlyThePrompt) {
  auto s = Start("dumb", false);
  const char* const kAnswers[] = {"1", "0", "9", "0", "177", "15", "1", "a", "b", "c", "d"};
  for (size_t k = 0; k < 11; ++k) Answer(*s, kPrompts[k], 1, kAnswers[k]);
  for (size_t times = 1; times <= 6; ++times) Answer(*s, kConfirm, times, "maybe");
  Answer(*s, kConfirm, 7, "y");
  EXPECT_EQ(WEXITSTATUS(s->WaitExit()), 0);
  EXPECT_EQ(Count(s->output(), kConfirm), 7u);
  EXPECT_EQ(Count(s->output(), "11. Line 4 Text :"), 1u);
  EXPECT_EQ(File().size(), 174u);
}

// Ctrl-Z suspends as a shell job; back in the foreground the prompt is
// given again and the dialogue goes on where it was.
TEST_F(LineModeTest, SuspendAndResume) {
  PtyOptions options;
  options.argv = {"/bin/bash", "-c", "set -m; \"$0\"; echo \"stopped $?\"; read -r; fg; echo \"ended $?\"",
                  BRACKWEN_BINARY};
  options.directory = dir_.path().string();
  options.environment = {"TERM=dumb", "LC_ALL=C.UTF-8"};
  PtySession s(options);
  Answer(s, kPrompts[0], 1, "1");
  ASSERT_TRUE(s.WaitUntil([&] { return Count(s.output(), kPrompts[1]) >= 1; }));
  s.Type("\x1a");
  ASSERT_TRUE(s.WaitUntil([&] { return s.output().find("stopped 148") != std::string::npos; }));
  s.Type("\r");  // the shell's read, then fg
  Answer(s, kPrompts[1], 2, "5");
  ASSERT_TRUE(s.WaitUntil([&] { return Count(s.output(), kPrompts[2]) >= 1; }));
  s.Type("\x1b[21~\r");
  ASSERT_TRUE(s.WaitUntil([&] { return s.output().find("ended 1") != std::string::npos; }));
  EXPECT_EQ(s.output().find('\x1b'), std::string::npos);
}

TEST_F(LineModeTest, NeedsATerminal) {
  PtyOptions options;
  options.argv = {"/bin/sh", "-c", "\"$0\" --line | cat", BRACKWEN_BINARY};
  options.directory = dir_.path().string();
  PtySession s(options);
  EXPECT_EQ(WEXITSTATUS(s.WaitExit()), 0) << "cat's status";
  EXPECT_NE(s.output().find("standard input and output must be a terminal; --load writes the record"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "brackwen.cnf"));
}

}  // namespace
}  // namespace brackwen::testing
