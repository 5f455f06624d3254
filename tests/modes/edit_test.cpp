// --edit with scripted editors: each script is what the user does in the
// editor, run on the text's temporary file as $1.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <cstring>

#include "support/golden_record.h"
#include "support/held_lock.h"
#include "support/proc.h"
#include "support/pty_session.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace brackwen::testing {
namespace {

// --edit with scripted editors: each script is what the user does in the
// editor, run on the text's temporary file as $1.
class EditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir_ / "tmp");
    WriteFile(dir_ / "brackwen.cnf", GoldenRecord());
  }
  std::vector<std::string> Environment(const std::string& script) const {
    WriteFile(dir_ / "editor.sh", script);
    chmod((dir_ / "editor.sh").c_str(), 0700);
    return {"PATH=/usr/bin:/bin", "TMPDIR=" + (dir_ / "tmp").string(), "EDITOR=" + (dir_ / "editor.sh").string()};
  }
  bool TemporaryLeft() const { return !std::filesystem::is_empty(dir_ / "tmp"); }
  // The path that the last line of `err` names as the kept text, or "".
  static std::string KeptText(const std::string& err) {
    const std::string marker = "brackwen-config: your text is kept in ";
    const size_t at = err.rfind(marker);
    if (at == std::string::npos || !err.ends_with('\n')) return {};
    return err.substr(at + marker.size(), err.size() - at - marker.size() - 1);
  }

  TempDir dir_;
};

TEST_F(EditTest, EditorsOutcomes) {
  std::string changed = GoldenRecord();
  changed[0] = 3;
  const struct {
    const char* name;
    const char* script;
    int status;
    const char* err;
    const std::string* left;  // the record afterwards
    bool kept = false;        // the user's text is kept, and named last
  } kCases[] = {
      {"unchanged", "#!/bin/sh\ntrue\n", 0, "brackwen-config: no changes made\n", nullptr},
      {"changed", "#!/bin/sh\nsed -i 's/^BoxFore = 1$/BoxFore = 3/' \"$1\"\n", 0, "", &changed},
      {"only a comment added", "#!/bin/sh\necho '# note' >> \"$1\"\n", 0, "", nullptr},
      {"faulty, not asked again without a terminal", "#!/bin/sh\nsed -i 's/^BoxFore = 1$/BoxFore = 16/' \"$1\"\n", 2,
       nullptr, nullptr, true},
      {"editor failed", "#!/bin/sh\nsed -i 's/^BoxFore = 1$/BoxFore = 3/' \"$1\"; exit 3\n", 2,
       "brackwen-config: the editor exited with status 3; nothing written\n", nullptr, true},
      {"editor killed", "#!/bin/sh\nsed -i 's/^BoxFore = 1$/BoxFore = 3/' \"$1\"; kill -KILL $$\n", 2,
       "brackwen-config: the editor was ended by signal 9; nothing written\n", nullptr, true},
      {"swap files of the editor", "#!/bin/sh\necho x > \"$1.swp\"; echo y > \"$(dirname \"$1\")/.x~\"\n", 0,
       "brackwen-config: no changes made\n", nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir_ / "brackwen.cnf", GoldenRecord());
    const Ran run = RunProgram({"--edit", "-v"}, "", dir_.path(), "C.UTF-8", nullptr, Environment(c.script));
    EXPECT_EQ(run.status, c.status) << run.err;
    // -v: what was written, or unchanged; nothing where nothing could be.
    EXPECT_EQ(run.out, c.status != 0 ? "" : c.left ? "BoxFore: 1 -> 3\n" : "unchanged\n");
    if (c.err) {
      EXPECT_EQ(run.err.substr(0, std::string_view(c.err).size()), c.err);
    }
    EXPECT_EQ(ReadFile(dir_ / "brackwen.cnf"), c.left ? *c.left : GoldenRecord());
    if (c.kept) {
      // Named in the last line, and there: the work is never lost.
      const std::string kept = KeptText(run.err);
      ASSERT_FALSE(kept.empty()) << run.err;
      EXPECT_NE(ReadFile(kept).find("BoxFore = "), std::string::npos);
      std::filesystem::remove_all(dir_ / "tmp");
      std::filesystem::create_directory(dir_ / "tmp");
    } else {
      EXPECT_FALSE(TemporaryLeft());
    }
  }
  const Ran faulty = RunProgram({"--edit"}, "", dir_.path(), "C.UTF-8", nullptr,
                                Environment("#!/bin/sh\nsed -i 's/^BoxFore = 1$/BoxFore = 16/' \"$1\"\n"));
  EXPECT_NE(faulty.err.find(":1: BoxFore: 16 is not 0 to 15\nbrackwen-config: nothing written\n"), std::string::npos)
      << faulty.err;
}

// A signal to brackwen-config alone while the editor runs: TERM and HUP go
// on to the editor, which is waited for before anything is removed, so its
// late write lands in the private directory and goes with it; INT is the
// editor's, and the edit goes on. No file is left, none written elsewhere.
TEST_F(EditTest, SignalsWhileTheEditorRuns) {
  const std::string editor =
      "#!/bin/sh\n"
      "trap 'sleep 0.2; sed -i \"s/^BoxFore = 1$/BoxFore = 3/\" \"$1\"; touch after; exit 0' TERM HUP PIPE 34\n"
      "touch ready\n"
      "while [ ! -e go ]; do sleep 0.01; done\n"
      "sed -i 's/^BoxFore = 1$/BoxFore = 3/' \"$1\"\n";
  const struct {
    const char* signal;
    const char* status;  // as the shell reports it
    bool edited;         // the record took the edit
  } kCases[] = {{"TERM", "143", false},
                {"HUP", "129", false},
                {"PIPE", "141", false},
                {"RTMIN", "162", false},  // SIGRTMIN is 34 with glibc
                {"INT", "0", true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.signal);
    WriteFile(dir_ / "brackwen.cnf", GoldenRecord());
    for (const char* name : {"ready", "go", "after"}) std::filesystem::remove(dir_ / name);
    std::vector<std::string> environment = Environment(editor);
    const std::string script = std::string("\"$0\" --edit < /dev/null & p=$!\n") +
                               "while [ ! -e ready ]; do sleep 0.01; done\n"
                               "kill -" +
                               c.signal + " $p\n" + (c.edited ? "touch go\n" : "") + "wait $p; echo \"status $?\"\n";
    const Ran run =
        RunCommand({"/bin/bash", "-c", script, BRACKWEN_BINARY}, "", dir_.path(), "C.UTF-8", nullptr, environment);
    EXPECT_EQ(run.out, std::string("status ") + c.status + "\n") << run.err;
    std::string expected = GoldenRecord();
    if (c.edited) expected[0] = 3;
    EXPECT_EQ(ReadFile(dir_ / "brackwen.cnf"), expected);
    EXPECT_EQ(std::filesystem::exists(dir_ / "after"), !c.edited) << "the editor was reaped, not left behind";
    EXPECT_FALSE(TemporaryLeft());
  }
}

// Under the record's lock the save finds what the edit began from, or
// refuses: a record changed meanwhile, or one made where there was none.
TEST_F(EditTest, ARecordChangedMeanwhileIsNotOverwritten) {
  std::string theirs = GoldenRecord();
  theirs[2] = 5;
  WriteFile(dir_ / "theirs.cnf", theirs);
  WriteFile(dir_ / "golden.txt", kGoldenText);
  const struct {
    const char* name;
    bool existing;  // a record when the edit begins
    std::string script;
  } kCases[] = {
      {"changed by --set", true,
       "#!/bin/sh\nsed -i 's/^BoxFore = 1$/BoxFore = 3/' \"$1\"\n\"" + std::string(BRACKWEN_BINARY) +
           "\" --set BoxBack=5\n"},
      {"made where there was none", false,
       "#!/bin/sh\nsed 's/^BoxFore = 1$/BoxFore = 3/' golden.txt > \"$1\"\ncp theirs.cnf brackwen.cnf\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir_ / "tmp");
    std::filesystem::create_directory(dir_ / "tmp");
    std::filesystem::remove(dir_ / "brackwen.cnf");
    if (c.existing) WriteFile(dir_ / "brackwen.cnf", GoldenRecord());
    const Ran run = RunProgram({"--edit"}, "", dir_.path(), "C.UTF-8", nullptr, Environment(c.script));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(ReadFile(dir_ / "brackwen.cnf"), theirs);
    ASSERT_TRUE(TemporaryLeft());
    const std::filesystem::path directory = std::filesystem::directory_iterator(dir_ / "tmp")->path();
    const std::filesystem::path kept = directory / "brackwen.cnf.txt";
    EXPECT_EQ(run.err,
              "brackwen-config: brackwen.cnf changed while it was being edited; nothing written\n"
              "brackwen-config: your text is kept in " +
                  kept.string() + "\n");
    EXPECT_NE(ReadFile(kept).find("BoxFore = 3\n"), std::string::npos);
    // Private: nobody else can read the text or plant anything beside it.
    EXPECT_EQ((std::filesystem::status(directory).permissions() & std::filesystem::perms::all),
              std::filesystem::perms::owner_all);
  }
}

// A signal while the save waits for a lock held elsewhere ends the run by
// that signal at once, nothing written, the edited text kept and named.
TEST_F(EditTest, ASignalWhileTheSaveWaitsKeepsTheText) {
  const std::string script =
      "#!/bin/sh\nsed -i 's/^BoxFore = 1$/BoxFore = 3/' \"$1\"\ntouch ../edited\n"
      "while [ ! -e ../go ]; do sleep 0.01; done\n";
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    for (const char* name : {"edited", "go", "err"}) std::filesystem::remove(dir_ / name);
    const std::vector<std::string> environment = Environment(script);
    const pid_t pid = fork();
    if (pid == 0) {
      const int err = open((dir_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      dup2(err, STDERR_FILENO);
      if (chdir((dir_ / "tmp").c_str()) != 0) _exit(126);
      std::vector<char*> env;
      for (const std::string& variable : environment) env.push_back(const_cast<char*>(variable.c_str()));
      env.push_back(nullptr);
      const std::string record = (dir_ / "brackwen.cnf").string();
      execle(BRACKWEN_BINARY, BRACKWEN_BINARY, "--edit", "-f", record.c_str(), static_cast<char*>(nullptr), env.data());
      _exit(127);
    }
    ASSERT_TRUE(PollUntil([&] { return std::filesystem::exists(dir_ / "edited"); }));
    {
      // Held once the record was read, so only the save waits for it.
      HeldLock held(dir_ / "brackwen.cnf");
      WriteFile(dir_ / "go", "");
      ASSERT_TRUE(PollUntil([&] { return LockWaitedFor(dir_ / "brackwen.cnf"); }));
      kill(pid, sig);
      int status = 0;
      waitpid(pid, &status, 0);
      ASSERT_TRUE(WIFSIGNALED(status)) << "ended with " << WEXITSTATUS(status) << ": " << ReadFile(dir_ / "err");
      EXPECT_EQ(WTERMSIG(status), sig);
    }
    EXPECT_EQ(ReadFile(dir_ / "brackwen.cnf"), GoldenRecord());
    const std::string err = ReadFile(dir_ / "err");
    EXPECT_TRUE(
        err.starts_with("brackwen-config: the save was given up while it waited for the lock; nothing written\n"))
        << err;
    const std::string kept = KeptText(err);
    ASSERT_FALSE(kept.empty()) << err;
    EXPECT_NE(ReadFile(kept).find("BoxFore = 3\n"), std::string::npos);
    std::filesystem::remove_all(std::filesystem::path(kept).parent_path());
  }
}

TEST_F(EditTest, ANewRecordStartsFromEveryName) {
  std::filesystem::remove(dir_ / "brackwen.cnf");
  // The editor fills in the template as a user would.
  const std::string script =
      "#!/bin/sh\ngrep -q '^FillChar =   # 0 to 255$' \"$1\" || exit 9\n"
      "sed -i -e 's/^BoxFore = .*/BoxFore = 1/' -e 's/^BoxBack = .*/BoxBack = 0/' -e 's/^FillFore = .*/FillFore = 9/' "
      "-e 's/^FillBack = .*/FillBack = 0/' -e 's/^FillChar = .*/FillChar = 177/' "
      "-e 's/^DisplayFore = .*/DisplayFore = 14/' -e 's/^DisplayBack = .*/DisplayBack = 1/' "
      "-e 's/^Line1 = .*/Line1 = \"Welcome to caf\xc3\xa9\"/' -e 's/^Line2 = .*/Line2 = \"Brackwen\"/' "
      "-e 's/^Line4 = .*/Line4 = \"Have a nice day\"/' \"$1\"\n";
  const Ran run = RunProgram({"--edit"}, "", dir_.path(), "C.UTF-8", nullptr, Environment(script));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(dir_ / "brackwen.cnf"), GoldenRecord());
}

// On a terminal a faulty text is offered again, as visudo does.
TEST_F(EditTest, FaultyThenFixedOnATerminal) {
  const std::vector<std::string> environment = Environment(
      "#!/bin/sh\nif [ -e \"$0.once\" ]; then sed -i 's/^BoxFore = 16$/BoxFore = 4/' \"$1\"; "
      "else touch \"$0.once\"; sed -i 's/^BoxFore = 1$/BoxFore = 16/' \"$1\"; fi\n");
  for (const char* answer : {"y", "n"}) {
    SCOPED_TRACE(answer);
    std::filesystem::remove(dir_ / "editor.sh.once");
    WriteFile(dir_ / "brackwen.cnf", GoldenRecord());
    PtyOptions options;
    options.argv = {BRACKWEN_BINARY, "--edit"};
    options.directory = dir_.path().string();
    options.environment = environment;
    options.environment.push_back("TERM=xterm");
    options.environment.push_back("LC_ALL=C.UTF-8");
    PtySession s(options);
    ASSERT_TRUE(s.WaitUntil([&] { return s.output().find("Edit again? (y/n) ") != std::string::npos; }));
    s.Type(std::string(answer) + "\r");
    const int status = s.WaitExit();
    ASSERT_TRUE(WIFEXITED(status));
    std::string expected = GoldenRecord();
    if (answer[0] == 'y') {
      EXPECT_EQ(WEXITSTATUS(status), 0);
      expected[0] = 4;
    } else {
      EXPECT_EQ(WEXITSTATUS(status), 2);
    }
    EXPECT_EQ(ReadFile(dir_ / "brackwen.cnf"), expected);
    EXPECT_FALSE(TemporaryLeft());
  }
}

}  // namespace
}  // namespace brackwen::testing
