// The completion scripts in a real interactive bash (with bash-completion
// loaded and without it) and zsh, keys typed in a pseudo-terminal and the
// command line read back, in a directory of names that a careless script
// would split, glob or run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/pty_session.h"
#include "support/temp_dir.h"

namespace brackwen::testing {
namespace {

bool ScreenHas(const PtySession& s, const std::string& text) {
  for (const std::string& row : s.Rows()) {
    if (row.find(text) != std::string::npos) return true;
  }
  return false;
}

void HostileNames(const TempDir& dir) {
  for (const char* name : {"a b.cnf", "q'uote.cnf", "x$(touch HIT).cnf", "*", "[ab]", "-dash.cnf", "new\nline.cnf"}) {
    WriteFile(dir / name, "");
  }
  std::filesystem::create_directory(dir / "sub dir");
}

std::string BinaryDirectory() { return std::filesystem::path(BRACKWEN_BINARY).parent_path().string(); }

// A shell in a pty, waiting at its prompt.
std::unique_ptr<PtySession> Shell(const TempDir& dir, std::vector<std::string> argv) {
  PtyOptions options;
  options.argv = std::move(argv);
  options.directory = dir.path().string();
  options.environment = {
      "TERM=xterm", "LC_ALL=C.UTF-8", "HOME=" + dir.path().string(), "PATH=" + BinaryDirectory() + ":/usr/bin:/bin",
      "PS1=$ ",     "PROMPT=$ "};
  auto s = std::make_unique<PtySession>(options);
  return s;
}

// Types `line` then Tab, waits for `completed` on the screen, then Enter
// and waits for `after`.
void Complete(PtySession& s, const std::string& line, const std::string& completed, const std::string& after) {
  SCOPED_TRACE(line);
  s.Type(line + "\t");
  EXPECT_TRUE(s.WaitUntil([&] { return ScreenHas(s, completed); })) << "no '" << completed << "' in\n"
                                                                    << ::testing::PrintToString(s.Rows());
  s.Type("\r");
  EXPECT_TRUE(s.WaitUntil([&] { return ScreenHas(s, after); })) << "no '" << after << "' in\n"
                                                                << ::testing::PrintToString(s.Rows());
  s.Type("clear\r");
  EXPECT_TRUE(s.WaitUntil([&] { return !ScreenHas(s, after); }));
}

// Each name comes back as one word, quoted for the command line: the
// program is handed that very name (its message names it) and nothing runs.
void BashCases(PtySession& s) {
  const std::string kShort = ": 0 bytes, fewer than the 174 of a record";
  Complete(s, "brackwen-config --show a", "--show a\\ b.cnf", "brackwen-config: a b.cnf" + kShort);
  Complete(s, "brackwen-config --show q", "--show q\\'uote.cnf", "brackwen-config: q'uote.cnf" + kShort);
  Complete(s, "brackwen-config --show x", "--show x\\$\\(touch\\ HIT\\).cnf",
           "brackwen-config: x$(touch HIT).cnf" + kShort);
  Complete(s, "brackwen-config --show [", "--show \\[ab\\]", "brackwen-config: [ab]" + kShort);
  Complete(s, "brackwen-config --check -f -d", "-f -dash.cnf", "brackwen-config: -dash.cnf" + kShort);
  Complete(s, "brackwen-config --check su", "--check sub\\ dir/", "brackwen-config: cannot open sub dir/");
  Complete(s, "brackwen-config --show --js", "--show --json ", "brackwen-config: cannot open brackwen.cnf");
  Complete(s, "brackwen-config --get FillC", "--get FillChar ", "brackwen-config: cannot open brackwen.cnf");
}

TEST(CompletionPtyTest, BashWithAndWithoutBashCompletion) {
  for (const bool library : {false, true}) {
    SCOPED_TRACE(library ? "with bash-completion" : "without bash-completion");
    TempDir dir;
    HostileNames(dir);
    auto s = Shell(dir, {"/bin/bash", "--noprofile", "--norc", "-i"});
    ASSERT_TRUE(s->WaitUntil([&] { return ScreenHas(*s, "$ "); }));
    if (library) s->Type("source /usr/share/bash-completion/bash_completion\r");
    s->Type("source <(brackwen-config --completion bash); echo READY\r");
    ASSERT_TRUE(s->WaitUntil([&] { return s->Row(s->CursorRow()).starts_with("$ ") && ScreenHas(*s, "READY"); }));
    s->Type("clear\r");
    BashCases(*s);
    s->Type("exit\r");
    s->WaitExit();
    EXPECT_FALSE(std::filesystem::exists(dir / "HIT")) << "a file name was run";
  }
}

TEST(CompletionPtyTest, ZshThroughArgumentsAndFiles) {
  TempDir dir;
  HostileNames(dir);
  std::filesystem::create_directory(dir / "functions");
  auto s = Shell(dir, {"/usr/bin/zsh", "-f", "-i"});
  ASSERT_TRUE(s->WaitUntil([&] { return ScreenHas(*s, "$ "); }));
  s->Type(
      "brackwen-config --completion zsh > functions/_brackwen-config; fpath=($PWD/functions $fpath); "
      "autoload -U compinit; compinit -u -D; echo READY\r");
  ASSERT_TRUE(s->WaitUntil([&] { return ScreenHas(*s, "READY"); }));
  s->Type("clear\r");
  const std::string kShort = ": 0 bytes, fewer than the 174 of a record";
  Complete(*s, "brackwen-config --get FillC", "--get FillChar", "brackwen-config: cannot open brackwen.cnf");
  Complete(*s, "brackwen-config --set BoxF", "--set BoxFore=", "brackwen-config: BoxFore: '' is not a whole number");
  Complete(*s, "brackwen-config --show x", "--show x\\$\\(touch\\ HIT\\).cnf",
           "brackwen-config: x$(touch HIT).cnf" + kShort);
  Complete(*s, "brackwen-config --show a", "--show a\\ b.cnf", "brackwen-config: a b.cnf" + kShort);
  s->Type("exit\r");
  s->WaitExit();
  EXPECT_FALSE(std::filesystem::exists(dir / "HIT")) << "a file name was run";
}

}  // namespace
}  // namespace brackwen::testing
