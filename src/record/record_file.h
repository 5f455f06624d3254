// The record's file: reading its first 174 bytes, the checks a save makes,
// and SaveConfig, which writes the record in place or, for a new file,
// whole under a temporary name that is then linked into place.
#ifndef BRACKWEN_RECORD_RECORD_FILE_H_
#define BRACKWEN_RECORD_RECORD_FILE_H_

#include <unistd.h>

#include <string>
#include <utility>

#include "record/config_record.h"

namespace brackwen {

inline constexpr char kConfigFileName[] = "brackwen.cnf";

// A file descriptor closed when it goes out of scope.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.fd_, -1));
    return *this;
  }
  ~UniqueFd() { Reset(); }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes now, for the callers that must know whether the close worked.
  int Close() { return fd_ < 0 ? 0 : ::close(std::exchange(fd_, -1)); }

 private:
  int fd_ = -1;
};

// The steps of a save, for tests that stop it or change the file at each.
struct SaveSteps {
  enum Step {
    kOpened,   // the file (or the temporary one) is open, nothing written
    kWritten,  // the 174 bytes are written, not yet synced
    kLinked,   // a new file has its name
    kLooked,   // the name was looked at; the open comes next
  };
  void (*at)(Step) = nullptr;
};

// Writes the record at offset 0 of `path`, creating it if missing and never
// truncating it. Every symbolic link on the way is followed only when it
// belongs to the user or to the owner of the directory that holds it; what
// is not a regular file is refused. Returns an empty string on success, else
// what failed ("cannot open brackwen.cnf: Permission denied"), naming the
// path as given.
std::string SaveConfig(const ConfigRecord& record, const std::string& path = kConfigFileName,
                       const SaveSteps* steps = nullptr);

// The checks SaveConfig would make, made by opening and changing nothing:
// an existing file is opened for writing and closed, for a missing one a
// temporary file is made in its directory and removed. The save's own
// message when it would be refused, else an empty string.
std::string CheckSavable(const std::string& path);

// A record file as read: its first bytes (up to kRecordSize) and its size.
struct StoredRecord {
  enum class State { kRead, kMissing, kFailed };
  State state = State::kFailed;
  std::string head;
  size_t size = 0;
  std::string error;  // for kFailed (and kMissing): "cannot open NAME: reason"

  bool Whole() const { return state == State::kRead && head.size() == kRecordSize; }
  ConfigRecord Record() const { return ConfigRecord::FromBytes(reinterpret_cast<const unsigned char*>(head.data())); }
};

// Reads the record file at `path`, which must be a regular file.
StoredRecord ReadStoredRecord(const std::string& path);
// The same from an open file named `name` in messages (standard input).
StoredRecord ReadStoredRecord(int fd, const std::string& name, bool regular_only);

}  // namespace brackwen

#endif  // BRACKWEN_RECORD_RECORD_FILE_H_
