// The command line as getopt_long reads it over the one table of modes,
// and the modes without a terminal ending as filters do.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "support/golden_record.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace brackwen::testing {
namespace {

// Every mode on the command line, the way getopt_long reads it: the exit
// status and the first line on stderr.
TEST(ModesTest, ModesOptionsAndUsageErrors) {
  TempDir dir;
  WriteFile(dir / "text", kGoldenText);
  WriteFile(dir / "brackwen.cnf", GoldenRecord());
  WriteFile(dir / "other.cnf", GoldenRecord());
  const struct {
    std::vector<std::string> args;
    int status;
    const char* first_err;  // "" when nothing is said
  } kCases[] = {
      {{"--show"}, 0, ""},
      {{"--show", "other.cnf"}, 0, ""},
      {{"--show=other.cnf"}, 0, ""},
      {{"-f", "other.cnf", "--show"}, 0, ""},
      {{"-fother.cnf", "--check"}, 0, ""},
      {{"--file=other.cnf", "--check"}, 0, ""},
      {{"--file", "other.cnf", "--get", "BoxFore"}, 0, ""},
      {{"--load=text"}, 0, ""},
      {{"--load", "text", "-f", "new.cnf"}, 0, ""},
      {{"--diff", "text"}, 0, ""},
      {{"--", "--show"}, 2, "brackwen-config: unexpected argument '--show'"},
      {{"-V"}, 0, ""},
      {{"--show", "--load"}, 2, "brackwen-config: unexpected argument '--load': one mode at a time"},
      {{"--line", "--edit"}, 2, "brackwen-config: unexpected argument '--edit': one mode at a time"},
      {{"-f", "other.cnf", "--show", "brackwen.cnf"},
       2,
       "brackwen-config: unexpected argument 'brackwen.cnf': the record is named by -f already"},
      {{"--get"}, 2, "brackwen-config: --get needs at least one field"},
      {{"-f"}, 2, "brackwen-config: option '-f' needs a value"},
      {{"-x"}, 2, "brackwen-config: unexpected argument '-x'"},
      {{"--preview", "x"}, 2, "brackwen-config: unexpected argument 'x'"},
      {{"--load", "-f", "new.cnf"}, 2, "brackwen-config: standard input: empty (no field)"},
      {{}, 2, "brackwen-config: standard input and output must be a terminal; --load writes the record without one"},
  };
  for (const auto& c : kCases) {
    std::string joined;
    for (const std::string& arg : c.args) joined += arg + " ";
    SCOPED_TRACE(joined);
    const Ran run = RunProgram(c.args, "", dir.path());
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.first_err);
    if (c.status == 2 && std::string(c.first_err).find("unexpected") != std::string::npos) {
      EXPECT_NE(run.err.find("\nTry 'brackwen-config --help'.\n"), std::string::npos);
    }
  }
  EXPECT_EQ(ReadFile(dir / "new.cnf"), GoldenRecord());
  EXPECT_EQ(ReadFile(dir / "brackwen.cnf"), GoldenRecord());
}

// A closed pipe ends the program as any filter; a file size limit met by
// what it prints is that write's error, said, never an ending by SIGXFSZ.
TEST(ModesTest, FilterSignals) {
  TempDir dir;
  WriteFile(dir / "brackwen.cnf", GoldenRecord());
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);  // nobody will read: the first write meets a closed pipe
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    signal(SIGPIPE, SIG_DFL);
    execl(BRACKWEN_BINARY, BRACKWEN_BINARY, "--show", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
  const Ran limited =
      RunCommand({"/bin/bash", "-c", "ulimit -f 0; \"$0\" --show > out; echo $?", BRACKWEN_BINARY}, "", dir.path());
  EXPECT_EQ(limited.out, "2\n");
  EXPECT_EQ(limited.err, "brackwen-config: error writing standard output: File too large\n");
}

}  // namespace
}  // namespace brackwen::testing
