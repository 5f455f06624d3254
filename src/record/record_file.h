// The record's file: reading its first 174 bytes, the checks a save makes,
// and what the one read-decide-write of record_update.h takes and gives.
// Every path goes through the one walk of path_walk.h.
#ifndef BRACKWEN_RECORD_RECORD_FILE_H_
#define BRACKWEN_RECORD_RECORD_FILE_H_

#include <functional>
#include <string>

#include "record/config_record.h"
#include "record/file_io.h"
#include "record/record_lock.h"
#include "text/status.h"

namespace brackwen {

inline constexpr char kConfigFileName[] = "brackwen.cnf";
// How much of a tail after a record read from a stream is counted: an
// endless stream (/dev/zero, yes) must end. A size beyond it means "more".
inline constexpr size_t kStreamTailCounted = size_t{1} << 20;

// The points a save passes in their order, for tests that stop it or
// change the file at each.
struct SaveSteps {
  enum Point {
    kLooked,   // the name was looked at; the open comes next
    kLocked,   // the file that has the name is open and locked, nothing read
    kOpened,   // the file (or the new one) is open, nothing written
    kWritten,  // the 174 bytes are written, not yet synced
    kLinked,   // a new file has its name
  };
  void (*at)(Point) = nullptr;
  // As on a file system without unnamed files (O_TMPFILE): the new file
  // and the backup are made under names of their own.
  bool named_only = false;
  // The six letters of the `attempt`th temporary name, for tests that plant
  // files under the names to come; random when not given.
  std::string (*temporary_letters)(unsigned attempt) = nullptr;
};

// What holds off interruptions while a save writes, so that a save once
// begun completes. The caller owns the policy (which signals, how); the
// record layer only says when.
class SaveHold {
 public:
  virtual ~SaveHold() = default;
  virtual void Begin() = 0;
  virtual void End() = 0;
};

// A record file as read: its first bytes (up to kRecordSize) and its size;
// or, as a writer finds it, no file at all under the name.
struct StoredRecord {
  bool exists = true;
  std::string head;
  // The file's size; from a stream, at most kRecordSize + kStreamTailCounted
  // + 1, which stands for "more than kStreamTailCounted after the record".
  size_t size = 0;

  bool Whole() const { return exists && head.size() == kRecordSize; }
  ConfigRecord Record() const { return ConfigRecord::FromBytes(reinterpret_cast<const unsigned char*>(head.data())); }
};
// Why a record file was not read: "cannot open NAME: reason".
struct ReadFault {
  enum class Kind {
    kMissing,     // no file has the name
    kUnreadable,  // anything else
  } kind;
  std::string error;
};

// What a writer makes of the record as it stands under the lock: the
// record to write, or why it will not.
struct Decision : Result<ConfigRecord> {
  using Result::Result;
  static Decision Write(const ConfigRecord& record) { return record; }
  static Decision Refuse(std::string error) { return Status::Failed(std::move(error)); }
};
using Decide = std::function<Decision(const StoredRecord& now)>;
struct SaveOptions {
  SaveHold* hold = nullptr;
  // Compare the 174 bytes first and write nothing when they are equal.
  bool only_if_changed = false;
  // Copy the bytes that the write replaces beside the name given.
  bool backup = false;
  // Everything but the write and the backup: what would happen.
  bool dry_run = false;
  LockWait wait = {};
  const SaveSteps* steps = nullptr;
};

// What a save did.
struct Saved {
  bool changed = false;  // written (with dry_run: would be); false: the record already held those bytes
  StoredRecord before;   // the file as it was under the lock
  ConfigRecord after;    // what was written, or would be
  std::string backup_name;
};
// Why it did nothing: nothing was written.
struct SaveFault {
  enum class Kind {
    kFailed,   // `error` says why
    kStopped,  // the wait for the lock was given up
  } kind;
  std::string error;
};
// Either, and beside it what is said whichever way the save went.
struct SaveResult : Result<Saved, SaveFault> {
  using Result::Result;
  // The file system cannot lock: said on stderr, the write went on without.
  std::string note;

  bool Stopped() const { return !ok() && fault().kind == SaveFault::Kind::kStopped; }
};

// The checks SaveConfig would make, made by opening and changing nothing:
// an existing file is opened for writing and closed, for a missing one an
// unnamed file is made in its directory and closed. Not ok, with the
// save's own message, when the save would be refused.
Status CheckSavable(const std::string& path);

// Reads the record file at `path`, which must be a regular file, by the
// same walk and the same link rules as a save, under a shared lock.
Result<StoredRecord, ReadFault> ReadRecordFile(const std::string& path, const LockWait& wait = {});
// The same from an open file named `name` in messages (standard input).
Result<StoredRecord, ReadFault> ReadRecordFile(int fd, const std::string& name, bool regular_only);

}  // namespace brackwen

#endif  // BRACKWEN_RECORD_RECORD_FILE_H_
