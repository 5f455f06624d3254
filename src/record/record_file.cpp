// The record's file read, and the early check of a save: each walks the
// path as a save does and opens the last name without following a link,
// checked again against what the walk saw once the lock is held.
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
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    Place place;
    UniqueFd fd;
    std::string message;
    switch (OpenPlace(walk, kWriteFlags, {}, &place, &fd, &message)) {
      case Opened::kOpen:
        // No lock: nothing is read or written, and a save in progress
        // elsewhere must not delay the question.
        return walk.JudgeLinks(place.info, place);
      case Opened::kMissing:
        return TryTemporary(walk, place);
      case Opened::kRefused:
        return Status::Failed(message);
      case Opened::kChanged:
        continue;
    }
  }
  return Status::Failed(walk.Failure("cannot open", kKeptChanging));
}

StoredRecord ReadRecordFile(const std::string& path, const LockWait& wait) {
  const PathWalk walk(path);
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    Place place;
    UniqueFd fd;
    StoredRecord stored;
    switch (OpenPlace(walk, O_RDONLY | kCommonFlags, {}, &place, &fd, &stored.error)) {
      case Opened::kOpen:
        break;
      case Opened::kMissing:
        stored.state = StoredRecord::State::kMissing;
        stored.error = walk.Failure("cannot open", ENOENT);
        return stored;
      case Opened::kRefused:
        return stored;
      case Opened::kChanged:
        continue;
    }
    // Never half of another writer's save.
    const LockResult locked = LockFile(fd.get(), LockKind::kShared, wait);
    if (locked.state != LockResult::State::kLocked && locked.state != LockResult::State::kUnsupported) {
      stored.error = LockFailure(walk, locked, wait);
      return stored;
    }
    switch (Recheck(walk, &place, fd.get(), &stored.error)) {
      case Opened::kOpen:
        return ReadRecordFile(fd.get(), path, true);
      case Opened::kChanged:
        continue;
      case Opened::kMissing:
      case Opened::kRefused:
        return stored;
    }
  }
  StoredRecord stored;
  stored.error = walk.Failure("cannot open", kKeptChanging);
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
