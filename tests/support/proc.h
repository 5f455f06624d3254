// What /proc says of another process, for tests that wait on its state
// rather than for a while: how much it has read, which system call it is
// blocked in, which process holds a file open.
#ifndef BRACKWEN_TESTS_SUPPORT_PROC_H_
#define BRACKWEN_TESTS_SUPPORT_PROC_H_

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace brackwen::testing {

// The bytes `pid` has had from read(2) and its kin since it started, a
// terminal's included.
inline size_t BytesReadBy(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  size_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return 0;
}

// Whether `pid` is blocked in the system call numbered `call` (SYS_write ...).
inline bool BlockedIn(pid_t pid, long call) {
  std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  return static_cast<bool>(syscall >> number) && number == call;
}

// A process other than this one that has `file` open.
inline std::optional<pid_t> ProcessWithOpen(const std::filesystem::path& file) {
  std::error_code error;
  const std::filesystem::path wanted = std::filesystem::canonical(file, error);
  for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = process.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos || name == std::to_string(getpid())) continue;
    for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", error)) {
      if (std::filesystem::read_symlink(fd.path(), error) == wanted) return static_cast<pid_t>(std::stol(name));
    }
  }
  return std::nullopt;
}

// Whether some process waits for a lock on `file` (a blocked request, as
// /proc/locks shows it: "N: -> OFDLCK ADVISORY WRITE ... MAJ:MIN:INODE").
inline bool LockWaitedFor(const std::filesystem::path& file) {
  struct stat info;
  if (stat(file.c_str(), &info) != 0) return false;
  const std::string wanted = ":" + std::to_string(info.st_ino) + " ";
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    if (line.find(" -> ") != std::string::npos && line.find(wanted) != std::string::npos) return true;
  }
  return false;
}

// Polls `done` until it holds or the time runs out, touching nothing else.
inline bool PollUntil(const std::function<bool()>& done, int timeout_ms = 20000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace brackwen::testing

#endif  // BRACKWEN_TESTS_SUPPORT_PROC_H_
