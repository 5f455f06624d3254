// The record layer's writes: a backup of the bytes a write replaces, an
// existing file written in place, a new one written whole before it has a
// name, and the trial of a new file. Used by the update; not for the
// layers above.
#ifndef BRACKWEN_RECORD_RECORD_WRITE_H_
#define BRACKWEN_RECORD_RECORD_WRITE_H_

#include <sys/stat.h>

#include <array>
#include <string>
#include <string_view>

#include "record/path_walk.h"
#include "record/record_file.h"
#include "text/status.h"

namespace brackwen {

using Bytes = std::array<unsigned char, kRecordSize>;

// The caller's hold, for as long as the save writes.
class Held {
 public:
  explicit Held(SaveHold* hold) : hold_(hold) {
    if (hold_) hold_->Begin();
  }
  ~Held() {
    if (hold_) hold_->End();
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

 private:
  SaveHold* hold_;
};

// A backup this run made: its name as shown, and where it is, so that a
// write that then changes nothing takes it away again (no change, no copy).
class MadeBackup {
 public:
  const std::string& shown() const { return shown_; }
  // Unlinks the copy, if its name still leads to it.
  void Remove();

 private:
  friend Result<MadeBackup> Backup(const PathWalk& walk, int source, const SaveOptions& options);
  UniqueFd directory_;
  std::string name_;
  std::string shown_;
  struct stat made_ {};
};

// Copies the file open at `source`, the bytes the write replaces, beside
// the name as it was given. Streamed by the kernel, never held in memory.
Result<MadeBackup> Backup(const PathWalk& walk, int source, const SaveOptions& options);

// Takes away the temporary files beside `name` in `directory` that a
// killed writer left: each ".NAME.XXXXXX" that is a regular file whose lock
// can be had at once (its writer is gone). Called under the record's lock;
// what cannot be taken away is left, silently.
void TakeAwayLeftovers(int directory, const std::string& name);

// How an in-place write failed: why, and whether the file is as it was
// (nothing went in, or what went in was put back).
struct WriteFault {
  std::string error;
  bool unchanged = false;
};
struct Written {};

// An existing file: its first 174 bytes replaced, the rest and the inode
// kept, as the format promises. A write cut part way puts back what it
// replaced from `before`, the file as read under the lock (nullptr: it
// could not be read).
Result<Written, WriteFault> WriteInPlace(const PathWalk& walk, UniqueFd fd, const Bytes& bytes,
                                         const StoredRecord* before, const SaveOptions& options);

// How a first save that did not fail ended: kNameTaken when another
// writer gave the name a file meanwhile.
enum class NewFile { kWritten, kNameTaken };
// A new file, written whole and synced before it is linked to its name.
Result<NewFile> WriteNew(const PathWalk& walk, const Place& place, const Bytes& bytes, const SaveOptions& options,
                         SaveResult* result);

// The early check's and a dry run's trial of a new file: made and removed.
Status TryNewFile(const PathWalk& walk, const Place& place, const SaveOptions& options = {});

// What the write says when a file size limit (RLIMIT_FSIZE) is below the
// record's size, for the checks that write nothing; ok when it is not.
Status RecordFits(const PathWalk& walk);

}  // namespace brackwen

#endif  // BRACKWEN_RECORD_RECORD_WRITE_H_
