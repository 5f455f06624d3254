// --edit: the record as text in a private temporary file, opened in the
// user's editor with the terminal as it is, checked, offered again while it
// has faults, and written only when it is valid and the record did not
// change meanwhile. The temporary file goes on every path but that one,
// where it holds the user's work.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "modes/modes.h"
#include "modes/record_input.h"
#include "record/record_text.h"

namespace brackwen {
namespace {

// The file to remove if a signal ends the program while the editor runs.
char g_temporary[4096];
volatile sig_atomic_t g_temporary_set = 0;

void RemoveAndEnd(int sig) {
  if (g_temporary_set) unlink(g_temporary);
  signal(sig, SIG_DFL);
  raise(sig);
}

// Removes the temporary file on every way out but the one that keeps it.
class Temporary {
 public:
  ~Temporary() {
    if (!path_.empty() && !keep_) unlink(path_.c_str());
    g_temporary_set = 0;
  }
  bool Create(std::string* error) {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/brackwen-config.XXXXXX";
    const int fd = mkstemp(pattern.data());  // 0600, a fresh name
    if (fd < 0) {
      *error =
          "cannot create a temporary file in " + pattern.substr(0, pattern.rfind('/')) + ": " + std::strerror(errno);
      return false;
    }
    close(fd);
    path_ = pattern;
    if (path_.size() < sizeof g_temporary) {
      std::memcpy(g_temporary, path_.c_str(), path_.size() + 1);
      g_temporary_set = 1;
    }
    return true;
  }
  const std::string& path() const { return path_; }
  void Keep() { keep_ = true; }

 private:
  std::string path_;
  bool keep_ = false;
};

bool WriteWhole(const std::string& path, const std::string& text, std::string* error) {
  UniqueFd fd(open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW));
  size_t done = 0;
  while (fd && done < text.size()) {
    const ssize_t n = write(fd.get(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  if (!fd || done < text.size() || fd.Close() != 0) {
    *error = "error writing " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

std::string ReadWhole(const std::string& path) {
  std::string text;
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  char buffer[4096];
  ssize_t n;
  while (fd && ((n = read(fd.get(), buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))) {
    if (n > 0) text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

// What to write in a text for a record that does not exist yet: every
// name, with what it takes.
std::string Template() {
  std::string text = "# A new record: give every field a value.\n";
  for (const RecordField& field : kRecordFields) {
    if (field.number) {
      text +=
          std::string(field.name) + " =   # " + std::to_string(field.low) + " to " + std::to_string(field.high) + "\n";
    } else {
      if (field.line == &ConfigRecord::Line1) {
        text += "# Each line: up to " + std::to_string(kLineLength) + " characters in double quotes.\n";
      }
      text += std::string(field.name) + " = \"\"\n";
    }
  }
  return text;
}

// Runs the editor on `path` as a shell would, the command from the
// environment and the file as its argument, and waits for it. Its exit
// status, or -1 when it did not exit.
int RunEditor(const std::string& path) {
  const char* editor = std::getenv("VISUAL");
  if (!editor || !*editor) editor = std::getenv("EDITOR");
  std::string command = editor && *editor ? editor : "";
  if (command.empty()) command = access("/usr/bin/editor", X_OK) == 0 ? "editor" : "vi";
  // The terminal's keys are the editor's now: Ctrl-C there is not ours.
  struct sigaction ignore = {}, old_int, old_quit;
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    // The file goes as "$1", never into the command's text.
    const std::string script = command + " \"$1\"";
    execl("/bin/sh", "sh", "-c", script.c_str(), "sh", path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (pid > 0) {
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  if (pid < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

bool AskAgain() {
  if (!isatty(STDIN_FILENO)) return false;
  std::fputs("Edit again? (y/n) ", stderr);
  char answer[16];
  if (!std::fgets(answer, sizeof answer, stdin)) return false;
  return answer[0] == 'y' || answer[0] == 'Y';
}

}  // namespace

int EditMode(const std::string& record_path) {
  std::optional<ConfigRecord> record;
  if (!ReadRecordIfAny(record_path, &record)) return kExitFailure;
  const std::string text = record ? RecordToText(*record, Charset::FromLocale()) : Template();
  std::string error;
  Temporary temporary;
  if (!temporary.Create(&error) || !WriteWhole(temporary.path(), text, &error)) return Fail(error);
  for (int sig : {SIGHUP, SIGTERM}) signal(sig, RemoveAndEnd);

  for (;;) {
    const int status = RunEditor(temporary.path());
    if (status != 0) {
      return Fail(status < 0 ? "the editor did not exit normally; nothing written"
                             : "the editor exited with status " + std::to_string(status) + "; nothing written");
    }
    const std::string edited = ReadWhole(temporary.path());
    if (edited == text) {
      Fail("no changes made");
      return 0;
    }
    const std::optional<ConfigRecord> result = ParseRecordText(temporary.path(), edited, &error);
    if (!result) {
      Fail(error);
      if (AskAgain()) continue;
      Fail("nothing written");
      return kExitFailure;
    }
    // The record must still hold what the edit began from, or still be missing.
    const StoredRecord now = ReadStoredRecord(record_path);
    const bool unchanged = record ? now.Whole() && now.Record().ToBytes() == record->ToBytes()
                                  : now.state == StoredRecord::State::kMissing;
    if (!unchanged) {
      temporary.Keep();
      return Fail(record_path + " changed while it was being edited; nothing written; the text is kept in " +
                  temporary.path());
    }
    if (now.Whole() && now.Record().ToBytes() == result->ToBytes()) return 0;
    if (const std::string failed = SaveConfig(*result, record_path); !failed.empty()) {
      temporary.Keep();
      return Fail(failed + "; the text is kept in " + temporary.path());
    }
    return 0;
  }
}

}  // namespace brackwen
