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
  // A name inside, so that a second Tab shows whether the first left the
  // word open after the '/'.
  WriteFile(dir / "sub dir" / "in.cnf", "");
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

// Runs `setup` in the shell and waits as long as it takes (compinit on a
// loaded machine is slow) for the READY printed after it, on a row of its
// own with the prompt below: the line typed, echoed at once, spells it
// RE""ADY and so never ends the wait early.
bool Prepared(PtySession& s, const std::string& setup) {
  s.Type(setup + "; echo RE\"\"ADY\r");
  return s.WaitUntil(
      [&] {
        const std::vector<std::string> rows = s.Rows();
        for (size_t i = 0; i + 1 < rows.size(); ++i) {
          if (rows[i].find_first_not_of(' ', 5) == std::string::npos && rows[i].starts_with("READY") &&
              rows[i + 1].starts_with("$ ")) {
            return true;
          }
        }
        return false;
      },
      60000);
}

// Clears the screen and waits for the shell's prompt alone at the top, so
// that the next line is typed to the line editor and not echoed ahead of
// the prompt by the terminal, where it could wrap.
void Clear(PtySession& s) {
  s.Type("clear\r");
  EXPECT_TRUE(s.WaitUntil([&] {
    const std::vector<std::string> rows = s.Rows();
    for (size_t i = 1; i < rows.size(); ++i) {
      if (rows[i].find_first_not_of(' ') != std::string::npos) return false;
    }
    return rows[0].starts_with("$ ") && rows[0].find_first_not_of(' ', 2) == std::string::npos;
  })) << ::testing::PrintToString(s.Rows());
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
  Clear(s);
}

struct Case {
  std::string line;       // typed, then Tab
  std::string completed;  // the command line then
  std::string after;      // what running it says
};

const std::string kShort = ": 0 bytes, fewer than the 174 of a record";
const std::string kNoRecord = "brackwen-config: cannot open brackwen.cnf";
const std::string kEmptyJson = ": empty (no field)";
const std::string kNewRecord = "brackwen-config: brackwen.cnf: no record yet";

// A field given once is not offered again however the shell quotes it, in
// bash and zsh alike: the name is compared as the program will get it, and
// nothing in a word given is expanded or run.
const Case kQuotedCases[] = {
    {"brackwen-config --set 'Line1=a b' Line2=x Line3=y Line", "Line3=y Line4=", kNewRecord},
    {"brackwen-config --set \"Line1=x\" Line2=x Line3=y Line", "Line3=y Line4=", kNewRecord},
    {"brackwen-config --set Line1=a\\ b Line2=x Line3=y Line", "Line3=y Line4=", kNewRecord},
    {"brackwen-config --set $'Line1=a' Line2=x Line3=y Line", "Line3=y Line4=", kNewRecord},
    {"brackwen-config --set L'ine1'=a \"Line\"2=x Line\\3=y Line", "Line\\3=y Line4=", kNewRecord},
    {"brackwen-config --get 'Line1' \"Line2\" Line3 Li", "Line3 Line4", kNoRecord},
    {"brackwen-config --set 'BoxFore=$(touch HIT)' Box",
     "HIT)' BoxBack=", "brackwen-config: BoxFore: '$(touch HIT)' is not a whole number"},
};

// Each name comes back as one word, quoted for the command line: the
// program is handed that very name (its message names it) and nothing runs.
// A Tab inside a line completes what was typed before it first.
const Case kBashCases[] = {
    {"brackwen-config --show a", "--show a\\ b.cnf", "brackwen-config: a b.cnf" + kShort},
    {"brackwen-config --show q", "--show q\\'uote.cnf", "brackwen-config: q'uote.cnf" + kShort},
    {"brackwen-config --show x", "--show x\\$\\(touch\\ HIT\\).cnf", "brackwen-config: x$(touch HIT).cnf" + kShort},
    {"brackwen-config --show [", "--show \\[ab\\]", "brackwen-config: [ab]" + kShort},
    {"brackwen-config --check -f -d", "-f -dash.cnf", "brackwen-config: -dash.cnf" + kShort},
    {"brackwen-config --check su", "--check sub\\ dir/", "brackwen-config: cannot open sub dir/"},
    {"brackwen-config --show --js", "--show --json ", kNoRecord},
    {"brackwen-config --get FillC", "--get FillChar ", kNoRecord},
    // The operand of --set --json is a file, wherever --json stands.
    {"brackwen-config --set --json a", "--set --json a\\ b.cnf", "brackwen-config: a b.cnf" + kEmptyJson},
    {"brackwen-config --json --set q", "--json --set q\\'uote.cnf", "brackwen-config: q'uote.cnf" + kEmptyJson},
    // A field given once is not offered again, however its value is split.
    {"brackwen-config --get BoxFore Box", "--get BoxFore BoxBack ", kNoRecord},
    {"brackwen-config --get Line1 Line3 Line2 Li", "Line2 Line4 ", kNoRecord},
    {"brackwen-config --set BoxFore=1 Box",
     "--set BoxFore=1 BoxBack=", "brackwen-config: BoxBack: '' is not a whole number"},
    {"brackwen-config --set BoxFore= Box",
     "--set BoxFore= BoxBack=", "brackwen-config: BoxFore: '' is not a whole number"},
    // The name after the option in the same word.
    {"brackwen-config --check -fa", "--check -fa\\ b.cnf", "brackwen-config: a b.cnf" + kShort},
    {"brackwen-config --check -fx", "--check -fx\\$\\(touch\\ HIT\\).cnf",
     "brackwen-config: x$(touch HIT).cnf" + kShort},
    {"brackwen-config --check -fsu\ti", "--check -fsub\\ dir/in.cnf", "brackwen-config: sub dir/in.cnf" + kShort},
    {"brackwen-config --check --file=q", "--check --file=q\\'uote.cnf", "brackwen-config: q'uote.cnf" + kShort},
    {"brackwen-config --check --file=su\ti", "--file=sub\\ dir/in.cnf", "brackwen-config: sub dir/in.cnf" + kShort},
};

TEST(CompletionPtyTest, BashWithAndWithoutBashCompletion) {
  for (const bool library : {false, true}) {
    SCOPED_TRACE(library ? "with bash-completion" : "without bash-completion");
    TempDir dir;
    HostileNames(dir);
    auto s = Shell(dir, {"/bin/bash", "--noprofile", "--norc", "-i"});
    ASSERT_TRUE(s->WaitUntil([&] { return ScreenHas(*s, "$ "); }));
    ASSERT_TRUE(Prepared(*s, std::string(library ? "source /usr/share/bash-completion/bash_completion; " : "") +
                                 "source <(brackwen-config --completion bash)"))
        << ::testing::PrintToString(s->Rows());
    Clear(*s);
    for (const Case& c : kBashCases) Complete(*s, c.line, c.completed, c.after);
    for (const Case& c : kQuotedCases) Complete(*s, c.line, c.completed, c.after);
    s->Type("exit\r");
    s->WaitExit();
    EXPECT_FALSE(std::filesystem::exists(dir / "HIT")) << "a file name was run";
  }
}

const Case kZshCases[] = {
    {"brackwen-config --get FillC", "--get FillChar", kNoRecord},
    {"brackwen-config --set BoxF", "--set BoxFore=", "brackwen-config: BoxFore: '' is not a whole number"},
    {"brackwen-config --show x", "--show x\\$\\(touch\\ HIT\\).cnf", "brackwen-config: x$(touch HIT).cnf" + kShort},
    {"brackwen-config --show a", "--show a\\ b.cnf", "brackwen-config: a b.cnf" + kShort},
    {"brackwen-config --set --json a", "--set --json a\\ b.cnf", "brackwen-config: a b.cnf" + kEmptyJson},
    {"brackwen-config --json --set q", "--json --set q\\'uote.cnf", "brackwen-config: q'uote.cnf" + kEmptyJson},
    {"brackwen-config --get BoxFore Box", "--get BoxFore BoxBack", kNoRecord},
    {"brackwen-config --get Line1 Line3 Line2 Li", "Line2 Line4", kNoRecord},
    {"brackwen-config --set BoxFore=1 Box",
     "--set BoxFore=1 BoxBack=", "brackwen-config: BoxBack: '' is not a whole number"},
    {"brackwen-config --check -fa", "--check -fa\\ b.cnf", "brackwen-config: a b.cnf" + kShort},
    {"brackwen-config --check -fsu\ti", "--check -fsub\\ dir/in.cnf", "brackwen-config: sub dir/in.cnf" + kShort},
    {"brackwen-config --check --file=x", "--check --file=x\\$\\(touch\\ HIT\\).cnf",
     "brackwen-config: x$(touch HIT).cnf" + kShort},
};

// A Tab that leaves a choice lists the fields, each with its description.
struct Listing {
  std::string line;
  std::vector<std::pair<std::string, std::string>> listed;  // the field, its description
  std::string after;
};

const Listing kZshListings[] = {
    {"brackwen-config --get Fill",
     {{"FillFore", "Fill ForeGround Color (0-15)"},
      {"FillBack", "Fill BackGround Color (0-7)"},
      {"FillChar", "Fill Character (Ascii #)"}},
     "brackwen-config: unknown field 'Fill'"},
    {"brackwen-config --set Line2=x Line",
     {{"Line1", "Text for Line 1"}, {"Line3", "Text for Line 3"}, {"Line4", "Text for Line 4"}},
     "brackwen-config: expected NAME=VALUE, not 'Line'"},
};

// A row of the screen holding `field`, then " -- " and its description.
bool ListsWithDescription(const PtySession& s, const std::string& field, const std::string& description) {
  for (const std::string& row : s.Rows()) {
    const size_t at = row.find(field + " ");
    if (at == std::string::npos) continue;
    const size_t dashes = row.find_first_not_of(' ', at + field.size());
    if (dashes != std::string::npos && row.compare(dashes, 3 + description.size(), "-- " + description) == 0) {
      return true;
    }
  }
  return false;
}

void Lists(PtySession& s, const Listing& l) {
  SCOPED_TRACE(l.line);
  s.Type(l.line + "\t");
  for (const auto& [field, description] : l.listed) {
    EXPECT_TRUE(s.WaitUntil([&] { return ListsWithDescription(s, field, description); }))
        << "no '" << field << " -- " << description << "' in\n"
        << ::testing::PrintToString(s.Rows());
  }
  s.Type("\r");
  EXPECT_TRUE(s.WaitUntil([&] { return ScreenHas(s, l.after); })) << "no '" << l.after << "' in\n"
                                                                  << ::testing::PrintToString(s.Rows());
  Clear(s);
}

TEST(CompletionPtyTest, ZshThroughArgumentsAndFiles) {
  TempDir dir;
  HostileNames(dir);
  std::filesystem::create_directory(dir / "functions");
  auto s = Shell(dir, {"/usr/bin/zsh", "-f", "-i"});
  ASSERT_TRUE(s->WaitUntil([&] { return ScreenHas(*s, "$ "); }));
  ASSERT_TRUE(Prepared(*s,
                       "brackwen-config --completion zsh > functions/_brackwen-config; fpath=($PWD/functions $fpath); "
                       "autoload -U compinit; compinit -u -D"))
      << ::testing::PrintToString(s->Rows());
  Clear(*s);
  for (const Case& c : kZshCases) Complete(*s, c.line, c.completed, c.after);
  for (const Case& c : kQuotedCases) Complete(*s, c.line, c.completed, c.after);
  for (const Listing& l : kZshListings) Lists(*s, l);
  s->Type("exit\r");
  s->WaitExit();
  EXPECT_FALSE(std::filesystem::exists(dir / "HIT")) << "a file name was run";
}

}  // namespace
}  // namespace brackwen::testing
