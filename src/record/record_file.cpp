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
  const Result<Found, OpenFault> found = OpenLocked(walk, {.flags = O_WRONLY});
  if (!found.ok()) return Status::Failed(found.fault().error);
  if (found->missing()) {
    if (Status tried = TryNewFile(walk, found->place); !tried.ok()) return tried;
  }
  return RecordFits(walk);
}

Result<StoredRecord, ReadFault> ReadRecordFile(const std::string& path, const LockWait& wait) {
  const PathWalk walk(path);
  // Never half of another writer's save.
  const Result<Found, OpenFault> found = OpenLocked(walk, {.flags = O_RDONLY, .lock = LockKind::kShared, .wait = wait});
  if (!found.ok()) return ReadFault{ReadFault::Kind::kUnreadable, found.fault().error};
  if (found->missing()) return ReadFault{ReadFault::Kind::kMissing, walk.Failure("cannot open", ENOENT)};
  return ReadRecordFile(found->fd.get(), path, true);
}

Result<StoredRecord, ReadFault> ReadRecordFile(int fd, const std::string& name, bool regular_only) {
  auto failed = [&](const std::string& reason) {
    return ReadFault{ReadFault::Kind::kUnreadable, "cannot open " + name + ": " + reason};
  };
  struct stat info;
  if (fstat(fd, &info) != 0) return failed(std::strerror(errno));
  if (S_ISDIR(info.st_mode)) return failed(std::strerror(EISDIR));
  if (regular_only && !S_ISREG(info.st_mode)) return failed(kNotRegular);
  Result<StoredRecord, IoFault> read = ReadHead(fd);
  if (!read.ok())
    return ReadFault{ReadFault::Kind::kUnreadable, "error reading " + name + ": " + std::strerror(read.fault().error)};
  return std::move(*read);
}

}  // namespace brackwen
