// Signals: what is installed is undone when the object goes; a signal after
// that acts by its default action, and no descriptor is left open.
#include "terminal/signals.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace brackwen {
namespace {

int OpenDescriptors() {
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  while (readdir(dir)) ++count;
  closedir(dir);
  return count;
}

TEST(SignalsTest, EverythingInstalledIsUndone) {
  // In a child, so that the test's own signal set-up is not at stake.
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGUSR1, SIG_IGN);  // the parent's choice, to be kept
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    sigprocmask(SIG_BLOCK, &blocked, nullptr);
    const int before = OpenDescriptors();
    {
      Result<std::unique_ptr<Signals>> installed = Signals::Install();
      if (!installed.ok()) _exit(10);
      std::unique_ptr<Signals>& signals = *installed;
      raise(SIGWINCH);
      if (signals->Take().kind != Signals::Event::Kind::kResized ||
          signals->Take().kind != Signals::Event::Kind::kNone) {
        _exit(11);
      }
      raise(SIGUSR2);  // handled now: unblocked while installed
      if (Signals::Ending() != SIGUSR2) _exit(12);
    }
    if (OpenDescriptors() != before) _exit(13);
    struct sigaction usr1;
    sigaction(SIGUSR1, nullptr, &usr1);
    if (usr1.sa_handler != SIG_IGN) _exit(14);
    sigset_t mask;
    sigprocmask(SIG_BLOCK, nullptr, &mask);
    if (!sigismember(&mask, SIGUSR2)) _exit(15);
    raise(SIGTERM);  // by its default action now: the end of the child
    _exit(16);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

// The hold a save writes under keeps a SIGTERM until it ends, and never a
// crash, which must reach the terminal's restore at once.
TEST(SignalsTest, TheSaveHoldsEverySignalButACrash) {
  const struct {
    int sig;
    bool held;
  } kCases[] = {{SIGTERM, true}, {SIGHUP, true}, {SIGILL, false}, {SIGABRT, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.sig);
    const pid_t pid = fork();
    if (pid == 0) {
      signal(c.sig, SIG_DFL);
      SignalsHeld held;
      held.Begin();
      raise(c.sig);
      _exit(20);  // still alive: the signal is pending
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (c.held) {
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 20);
    } else {
      ASSERT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(WTERMSIG(status), c.sig);
    }
  }
}

}  // namespace
}  // namespace brackwen
