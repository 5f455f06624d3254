// --edit: the record as text in a private directory, opened in the user's
// editor with the terminal as it is, checked, offered again while it has
// faults, and written only when it is valid and the record did not change
// meanwhile. What the edit made is removed through the directory's
// descriptor on every path but those that would lose the user's work; then
// the text is kept and named.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "modes/entry_points.h"
#include "modes/record_input.h"
#include "modes/saving.h"
#include "record/record_text.h"

namespace brackwen {
namespace {

// The signal that asked us to end, and the editor to pass it on to.
volatile sig_atomic_t g_signal = 0;
volatile sig_atomic_t g_editor = 0;

// While the editor runs, Ctrl-C and Ctrl-\ are the editor's, as system(3)
// has it; any other ending signal is passed to the editor, and we end by it
// once the editor is reaped and our files are gone.
void OnSignal(int sig) {
  const pid_t editor = g_editor;
  if (editor > 0 && (sig == SIGINT || sig == SIGQUIT)) return;
  g_signal = sig;
  if (editor > 0) kill(editor, sig);
}

constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                                  SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR};

// The handlers above for the whole edit, the old ones back at its end.
class EditSignals {
 public:
  EditSignals() {
    struct sigaction action = {};
    action.sa_handler = OnSignal;  // no SA_RESTART: a prompt's read returns
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) sigaction(kEndingSignals[i], &action, &saved_[i]);
  }
  ~EditSignals() { Restore(); }
  EditSignals(const EditSignals&) = delete;
  EditSignals& operator=(const EditSignals&) = delete;

  void Restore() const {
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) sigaction(kEndingSignals[i], &saved_[i], nullptr);
  }
  static sigset_t All() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kEndingSignals) sigaddset(&set, sig);
    return set;
  }

 private:
  struct sigaction saved_[std::size(kEndingSignals)];
};

// $TMPDIR where nobody else could have planted anything in it, else /tmp.
std::string TemporaryRoot() {
  const char* dir = std::getenv("TMPDIR");
  struct stat info;
  if (dir && *dir == '/' && stat(dir, &info) == 0 && S_ISDIR(info.st_mode) &&
      (info.st_uid == geteuid() || info.st_uid == 0) &&
      ((info.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (info.st_mode & S_ISVTX) != 0)) {
    return dir;
  }
  return "/tmp";
}

// The private directory (0700) and the text in it; removed whole, through
// its descriptor, unless kept.
class Workspace {
 public:
  ~Workspace() {
    if (!directory_ || keep_) return;
    RemoveEntries();
    rmdir(path_.c_str());
  }
  bool Create(const std::string& record_path, const std::string& text, std::string* error) {
    std::string pattern = TemporaryRoot() + "/brackwen-config.XXXXXX";
    if (!mkdtemp(pattern.data())) {
      *error = "cannot create a directory in " + pattern.substr(0, pattern.rfind('/')) + ": " + std::strerror(errno);
      return false;
    }
    path_ = pattern;
    directory_ = UniqueFd(open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!directory_) {
      *error = "cannot open " + path_ + ": " + std::strerror(errno);
      rmdir(path_.c_str());
      return false;
    }
    const size_t slash = record_path.rfind('/');
    std::string base = slash == std::string::npos ? record_path : record_path.substr(slash + 1);
    if (base.empty() || base == "." || base == "..") base = kConfigFileName;  // a path that names no file
    name_ = base + ".txt";
    UniqueFd fd(openat(directory_.get(), name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd || WriteAll(fd.get(), text) != 0 || fd.Close() != 0) {
      *error = "error writing " + file() + ": " + std::strerror(errno);
      return false;
    }
    return true;
  }
  // The text as the editor left it.
  bool Read(std::string* text, std::string* error) const {
    UniqueFd fd(openat(directory_.get(), name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    int failed = fd ? 0 : errno;
    if (fd) {
      failed = ReadPieces(fd.get(), [text](std::string_view piece) {
        text->append(piece);
        return true;
      });
    }
    if (failed) *error = "cannot read " + file() + ": " + std::strerror(failed);
    return failed == 0;
  }
  std::string file() const { return path_ + "/" + name_; }
  // Keeps the text, saying where, for the paths that would lose work.
  int Keep(const std::string& message) {
    keep_ = true;
    Fail(message);
    return Fail("your text is kept in " + file());
  }

 private:
  // Whatever is in the directory, the editor's swap and backup files too;
  // unlinkat never follows a link.
  void RemoveEntries() const {
    const int fd = openat(directory_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR* listing = fdopendir(fd);
    if (!listing) {
      close(fd);
      return;
    }
    while (const struct dirent* entry = readdir(listing)) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      if (unlinkat(directory_.get(), entry->d_name, 0) != 0 && errno == EISDIR) {
        unlinkat(directory_.get(), entry->d_name, AT_REMOVEDIR);
      }
    }
    closedir(listing);
  }

  std::string path_;
  std::string name_;
  UniqueFd directory_;
  bool keep_ = false;
};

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

struct EditorExit {
  enum class How { kExited, kKilled, kNotRun } how = EditorExit::How::kNotRun;
  int status = 0;  // the exit status, or the signal
};

// Runs the editor on `path` as a shell would, the command from the
// environment and the file as its argument, and waits until it is reaped.
EditorExit RunEditor(const std::string& path) {
  const char* editor = std::getenv("VISUAL");
  if (!editor || !*editor) editor = std::getenv("EDITOR");
  std::string command = editor && *editor ? editor : "";
  if (command.empty()) command = access("/usr/bin/editor", X_OK) == 0 ? "editor" : "vi";
  // The file goes as "$1", never into the command's text; exec, so that the
  // signal passed on reaches the editor itself, not a shell around it.
  const std::string script = "exec " + command + " \"$1\"";
  std::fflush(stdout);
  std::fflush(stderr);
  // Held over the fork, so a signal can never fall between the fork and
  // the moment the editor is known to the handler.
  const sigset_t ending = EditSignals::All();
  sigset_t old_mask;
  sigprocmask(SIG_BLOCK, &ending, &old_mask);
  const pid_t pid = fork();
  if (pid == 0) {
    struct sigaction by_default = {};
    by_default.sa_handler = SIG_DFL;
    for (int sig : kEndingSignals) sigaction(sig, &by_default, nullptr);
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    execl("/bin/sh", "sh", "-c", script.c_str(), "sh", path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid > 0) {
    g_editor = pid;
    if (const int sig = g_signal) kill(pid, sig);  // came before the editor did
  }
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  EditorExit result;
  if (pid < 0) return result;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  g_editor = 0;
  if (WIFEXITED(status)) {
    result.how = EditorExit::How::kExited;
    result.status = WEXITSTATUS(status);
  } else {
    result.how = EditorExit::How::kKilled;
    result.status = WTERMSIG(status);
  }
  return result;
}

// Nothing when the answer is no, or there is nobody to ask.
bool AskAgain() {
  if (!isatty(STDIN_FILENO)) return false;
  std::fputs("Edit again? (y/n) ", stderr);
  char answer[16];
  if (!std::fgets(answer, sizeof answer, stdin)) return false;
  return answer[0] == 'y' || answer[0] == 'Y';
}

// The record as it stands on disk, to compare with what the edit began from.
bool SameAsAtStart(const StoredRecord& now, const std::optional<ConfigRecord>& at_start) {
  if (at_start) return now.Whole() && now.Record().ToBytes() == at_start->ToBytes();
  return now.state == StoredRecord::State::kMissing || (now.state == StoredRecord::State::kRead && !now.Whole());
}

int Edit(const CommandLine& line) {
  const std::string record_path = line.Record();
  // Nothing is opened in an editor that could not be saved.
  if (std::string refused = CheckSavable(record_path); !refused.empty()) return Fail(refused);
  std::optional<ConfigRecord> record;
  if (!ReadRecordIfAny(record_path, &record)) return kExitFailure;
  const std::string text = record ? RecordToText(*record, Charset::FromLocale()) : Template();
  std::string error;
  Workspace workspace;
  if (!workspace.Create(record_path, text, &error)) return Fail(error);

  for (;;) {
    const EditorExit editor = RunEditor(workspace.file());
    if (g_signal) return 0;  // the caller ends by it, once the workspace is gone
    switch (editor.how) {
      case EditorExit::How::kNotRun:
        return Fail(std::string("cannot run the editor: ") + std::strerror(errno));
      case EditorExit::How::kKilled:
        return workspace.Keep("the editor was ended by signal " + std::to_string(editor.status) + "; nothing written");
      case EditorExit::How::kExited:
        if (editor.status != 0) {
          return workspace.Keep("the editor exited with status " + std::to_string(editor.status) + "; nothing written");
        }
        break;
    }
    std::string edited;
    if (!workspace.Read(&edited, &error)) return workspace.Keep(error);
    if (edited == text) {
      Note("no changes made");
      if (line.Has(kFlagVerbose)) std::fputs("unchanged\n", stdout);
      return Flushed(0);
    }
    TextReader reader;
    reader.Feed(edited);
    const std::optional<ConfigRecord> result = reader.Finish();
    if (!result) {
      Fail(reader.fault().Message(workspace.file()));
      if (!isatty(STDIN_FILENO)) return workspace.Keep("nothing written");
      if (AskAgain()) continue;
      if (g_signal) return 0;
      Fail("nothing written");
      return kExitFailure;
    }
    // Under the record's lock: it must still hold what the edit began from,
    // or still be missing.
    bool changed_meanwhile = false;
    const Decide decide = [&](const StoredRecord& now) {
      if (SameAsAtStart(now, record)) return Decision::Write(*result);
      changed_meanwhile = true;
      return Decision::Refuse(record_path + " changed while it was being edited; nothing written");
    };
    const SaveResult saved = Save(decide, line, {.stop = [] { return g_signal != 0; }});
    if (g_signal) return 0;
    if (changed_meanwhile) return workspace.Keep(saved.error);
    if (Report(saved, line) != 0) return workspace.Keep("nothing written");
    return 0;
  }
}

}  // namespace

int EditMode(const CommandLine& line) {
  if (const int status = OperandsBetween(line, 0, 0); status >= 0) return status;
  g_signal = 0;
  EditSignals signals;
  const int status = Edit(line);  // the workspace is gone when it returns
  if (const int sig = g_signal) {
    signals.Restore();
    signal(sig, SIG_DFL);
    raise(sig);
  }
  return status;
}

}  // namespace brackwen
