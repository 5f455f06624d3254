// The record's file: reading its first 174 bytes, the checks a save makes,
// and SaveConfig, which writes the record in place or, for a new file,
// whole under a temporary name that is then linked into place. Every path
// goes through the one walk of path_walk.h.
#ifndef BRACKWEN_RECORD_RECORD_FILE_H_
#define BRACKWEN_RECORD_RECORD_FILE_H_

#include <string>

#include "record/config_record.h"
#include "record/file_io.h"

namespace brackwen {

inline constexpr char kConfigFileName[] = "brackwen.cnf";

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

// What holds off interruptions while a save writes, so that a save once
// begun completes. The caller owns the policy (which signals, how); the
// record layer only says when.
class SaveHold {
 public:
  virtual ~SaveHold() = default;
  virtual void Begin() = 0;
  virtual void End() = 0;
};

struct SaveOptions {
  SaveHold* hold = nullptr;
  // Copy an existing file's bytes beside the name given before it is
  // changed; the copy's name goes to *backup_name, as the record was given.
  bool backup = false;
  std::string* backup_name = nullptr;
  const SaveSteps* steps = nullptr;
};

// Writes the record at offset 0 of `path`, creating it if missing and never
// truncating it; what is not a regular file, and every link the walk
// refuses, is refused. Returns an empty string on success, else what
// failed ("cannot open brackwen.cnf: Permission denied"), naming the path
// as given.
std::string SaveConfig(const ConfigRecord& record, const std::string& path = kConfigFileName,
                       const SaveOptions& options = {});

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

// Reads the record file at `path`, which must be a regular file, by the
// same walk and the same link rules as a save.
StoredRecord ReadStoredRecord(const std::string& path);
// The same from an open file named `name` in messages (standard input).
StoredRecord ReadStoredRecord(int fd, const std::string& name, bool regular_only);

// What SaveIfChanged did.
struct SaveResult {
  enum class Outcome { kUnchanged, kWritten, kFailed };
  Outcome outcome = Outcome::kFailed;
  std::string error;
  StoredRecord before;  // the file as it was
  std::string backup_name;
};

// Writes the record only when its 174 bytes differ from those of `before`,
// the file as the caller read it (ReadStoredRecord), so that running it
// again changes nothing, not even the file's time. A record shorter than 174
// bytes counts as none.
SaveResult SaveIfChanged(const ConfigRecord& record, const std::string& path, const SaveOptions& options,
                         StoredRecord before);

}  // namespace brackwen

#endif  // BRACKWEN_RECORD_RECORD_FILE_H_
