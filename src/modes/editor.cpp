// The editor's start: the command from the environment, the file as its
// one argument, and the window around the fork where no signal may fall.
#include "modes/editor.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "terminal/signals.h"

namespace brackwen {
namespace {

// A variable that names a command; one of blanks alone names none (the
// shell would run the file itself).
const char* Command(const char* variable) {
  const char* value = std::getenv(variable);
  if (!value || std::string_view(value).find_first_not_of(" \t") == std::string_view::npos) return nullptr;
  return value;
}

std::string EditorCommand() {
  const char* editor = Command("VISUAL");
  if (!editor) editor = Command("EDITOR");
  if (editor) return editor;
  return access("/usr/bin/editor", X_OK) == 0 ? "editor" : "vi";
}

EditorExit Reaped(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return {EditorExit::How::kExited, WEXITSTATUS(status)};
  return {EditorExit::How::kKilled, WTERMSIG(status)};
}

}  // namespace

Result<EditorExit, IoFault> RunEditor(const std::string& path) {
  // The file goes as "$1", never into the command's text; exec, so that the
  // signal passed on reaches the editor itself, not a shell around it.
  const std::string script = "exec " + EditorCommand() + " \"$1\"";
  std::fflush(stdout);
  std::fflush(stderr);
  // Held over the fork, so a signal can never fall between the fork and
  // the moment the editor is known to the handler.
  const sigset_t ending = Signals::EndingSet();
  sigset_t old_mask;
  sigprocmask(SIG_BLOCK, &ending, &old_mask);
  const pid_t pid = fork();
  if (pid == 0) {
    Signals::DefaultInChild();
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    execl("/bin/sh", "sh", "-c", script.c_str(), "sh", path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  const IoFault fork_fault = LastFault();
  if (pid > 0) {
    Signals::PassTo(pid);
    if (const int sig = Signals::Ending()) kill(pid, sig);  // came before the editor did
  }
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  if (pid < 0) return fork_fault;
  const EditorExit exit = Reaped(pid);
  Signals::PassTo(0);
  return exit;
}

}  // namespace brackwen
