// What the record layer's tests share: a fresh directory of the test's own
// to work in, the sample record and its bytes, the one line a save or the
// early check says, another user to act as, and a file that no save may
// touch.
#ifndef BRACKWEN_TESTS_RECORD_SAVE_FIXTURE_H_
#define BRACKWEN_TESTS_RECORD_SAVE_FIXTURE_H_

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "record/record_file.h"
#include "record/record_update.h"
#include "support/golden_record.h"
#include "support/temp_dir.h"
#include "support/typical_record.h"

namespace brackwen::testing {

inline constexpr uid_t kNobody = 65534;

// What the dialogue's save and the early check say: "" when they succeed,
// else the one line of their error.
inline std::string SaveMessage(const ConfigRecord& record, const std::string& path = kConfigFileName,
                               const SaveOptions& options = {}) {
  const SaveResult saved = SaveConfig(record, path, options);
  return saved.ok() ? "" : saved.fault().error;
}
inline std::string SavableMessage(const std::string& path) {
  const Status savable = CheckSavable(path);
  return savable.ok() ? "" : savable.error();
}

// The typical record with lines that show the fill and the cut at 40.
inline ConfigRecord Sample() {
  ConfigRecord record = TypicalRecord();
  record.Line1 = ConfigRecord::MakeLine("Hello");
  record.Line2 = ConfigRecord::MakeLine(std::string(40, 'x'));
  record.Line3 = ConfigRecord::MakeLine(std::string(45, 'y'));
  record.Line4 = ConfigRecord::MakeLine("");
  return record;
}

inline std::string SampleBytes() {
  return RecordBytes(kTypicalNumbers, {"Hello", std::string(40, 'x'), std::string(40, 'y'), ""});
}

// Runs `body` as an unprivileged user: in a child that drops to nobody when
// the suite runs as root, so that permissions bind whoever runs it. Returns
// the child's exit status.
inline int AsUnprivileged(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(125);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs `make` as nobody (when root) in the current directory.
inline void AsNobody(const std::function<void()>& make) {
  ASSERT_EQ(AsUnprivileged([&] {
              make();
              return 0;
            }),
            0);
}

// An expected refusal, with the path its link points to in place of VICTIM.
inline std::string WithVictim(const char* error, const std::string& victim) {
  std::string expected = error ? error : "";
  if (const size_t at = expected.find("VICTIM"); at != std::string::npos) expected.replace(at, 6, victim);
  return expected;
}

// A file no save of ours may touch, and a watch that sees any open of it.
class Victim {
 public:
  Victim() : watch_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    WriteFile(path(), "precious");
    inotify_add_watch(watch_, path().c_str(), IN_OPEN | IN_MODIFY);
  }
  ~Victim() { close(watch_); }
  Victim(const Victim&) = delete;
  Victim& operator=(const Victim&) = delete;
  std::filesystem::path path() const { return dir_ / "precious"; }
  // Never opened (unless `may_open`: a hard link to it can only be judged
  // once open), never changed.
  bool Untouched(bool may_open = false) const {
    char events[4096];
    const ssize_t n = read(watch_, events, sizeof events);
    bool changed = false;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const struct inotify_event*>(events + at);
      changed |= (event->mask & IN_MODIFY) != 0 || !may_open;
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
    }
    return !changed && ReadFile(path()) == "precious";
  }

 private:
  TempDir dir_;
  int watch_;
};

// A test in a directory of its own, which it works in.
class InTempDir : public ::testing::Test {
 protected:
  // Empties the directory, which stays the test's own.
  void Clear() const {
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) std::filesystem::remove_all(entry);
  }
  TempDir dir_;
  ChangeDir in_dir_{dir_.path()};
};

}  // namespace brackwen::testing

#endif  // BRACKWEN_TESTS_RECORD_SAVE_FIXTURE_H_
