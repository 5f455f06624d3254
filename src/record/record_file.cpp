// The record's file read, and the early check of a save: each opens it by
// the one open that the update uses, so the same walk, links and races are
// judged the same way.
#include "record/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "record/record_open.h"
#include "record/record_write.h"

namespace brackwen {

Status CheckSavable(const std::string& path) {
  const PathWalk walk(path);
  // No lock: nothing is read or written, and a save in progress elsewhere
  // must not delay the question.
  Found found = OpenLocked(walk, {.flags = O_WRONLY});
  switch (found.state) {
    case Found::State::kOpen:
      return RecordFits(walk);
    case Found::State::kMissing:
      if (Status tried = TryNewFile(walk, found.place); !tried.ok()) return tried;
      return RecordFits(walk);
    case Found::State::kRefused:
    case Found::State::kStopped:
      break;
  }
  return Status::Failed(found.error);
}

StoredRecord ReadRecordFile(const std::string& path, const LockWait& wait) {
  const PathWalk walk(path);
  // Never half of another writer's save.
  Found found = OpenLocked(walk, {.flags = O_RDONLY, .lock = LockKind::kShared, .wait = wait});
  StoredRecord stored;
  switch (found.state) {
    case Found::State::kOpen:
      return ReadRecordFile(found.fd.get(), path, true);
    case Found::State::kMissing:
      stored.state = StoredRecord::State::kMissing;
      stored.error = walk.Failure("cannot open", ENOENT);
      return stored;
    case Found::State::kRefused:
    case Found::State::kStopped:
      break;
  }
  stored.error = found.error;
  return stored;
}

StoredRecord ReadRecordFile(int fd, const std::string& name, bool regular_only) {
  StoredRecord stored;
  auto failed = [&](const std::string& reason) {
    stored.error = "cannot open " + name + ": " + reason;
    return stored;
  };
  struct stat info;
  if (fstat(fd, &info) != 0) return failed(std::strerror(errno));
  if (S_ISDIR(info.st_mode)) return failed(std::strerror(EISDIR));
  if (regular_only && !S_ISREG(info.st_mode)) return failed(kNotRegular);
  if (const int error = ReadHead(fd, &stored)) {
    stored.error = "error reading " + name + ": " + std::strerror(error);
    return stored;
  }
  stored.state = StoredRecord::State::kRead;
  return stored;
}

}  // namespace brackwen
