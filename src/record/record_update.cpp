// The one read-decide-write. Every write opens the file that has the name,
// locks it, and only then reads what it compares, backs up or keeps, so
// that two writers never decide from the same bytes; the lock goes only
// after the write is synced and closed. A writer that loses the race to
// create the file goes round again and decides from the record now there.
#include <fcntl.h>

#include <cerrno>

#include "record/record_file.h"
#include "record/record_open.h"
#include "record/record_write.h"

namespace brackwen {
namespace {

// How one turn of the update went: done (the result says how), or another
// turn, because the name changed under us.
enum class Next { kDone, kAgain };

// How an existing record is opened. A write compares and keeps, so it
// reads too; a record that cannot be opened for writing (a read-only file,
// a read-only file system) is still read under a shared lock, since a run
// that would change nothing succeeds for a user who may only read; and the
// dialogue's save, which compares nothing, can write a file it may not read.
enum class Access { kReadWrite, kReadOnly, kWriteOnly };

class Update {
 public:
  Update(const std::string& path, const Decide& decide, const SaveOptions& options)
      : walk_(path), decide_(decide), options_(options) {}

  SaveResult Run() {
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
      result_ = {};
      if (TakeTurn() == Next::kDone) return std::move(result_);
    }
    Fail(walk_.Failure("cannot open", kKeptChanging));
    return std::move(result_);
  }

 private:
  Next TakeTurn() {
    Place place;
    UniqueFd fd;
    std::string message;
    Access access = Access::kReadWrite;
    int open_error = 0;
    Opened opened = OpenPlace(walk_, O_RDWR | kCommonFlags, options_, &place, &fd, &message, &open_error);
    if (opened == Opened::kRefused && (open_error == EACCES || open_error == EROFS || open_error == ETXTBSY)) {
      write_error_ = message;
      access = options_.only_if_changed ? Access::kReadOnly : Access::kWriteOnly;
      const int flags = access == Access::kReadOnly ? O_RDONLY : O_WRONLY;
      opened = OpenPlace(walk_, flags | kCommonFlags, options_, &place, &fd, &message, &open_error);
      // The read-only open's own refusal says less than the write's.
      if (opened == Opened::kRefused && open_error) message = write_error_;
    }
    switch (opened) {
      case Opened::kOpen:
        return Existing(place, std::move(fd), access);
      case Opened::kMissing:
        return Missing(place);
      case Opened::kRefused:
        Fail(std::move(message));
        return Next::kDone;
      case Opened::kChanged:
        return Next::kAgain;
    }
    return Next::kAgain;
  }

  Next Existing(Place& place, UniqueFd fd, Access access) {
    const LockResult locked =
        LockFile(fd.get(), access == Access::kReadOnly ? LockKind::kShared : LockKind::kExclusive, options_.wait);
    switch (locked.state) {
      case LockResult::State::kLocked:
        break;
      case LockResult::State::kUnsupported:
        result_.note = NoLockNote(walk_);
        break;
      case LockResult::State::kStopped:
        result_.outcome = SaveResult::Outcome::kStopped;
        return Next::kDone;
      case LockResult::State::kTimedOut:
      case LockResult::State::kFailed:
        Fail(LockFailure(walk_, locked, options_.wait));
        return Next::kDone;
    }
    Step(options_, SaveSteps::kLocked);
    std::string message;
    switch (Recheck(walk_, &place, fd.get(), &message)) {
      case Opened::kOpen:
        break;
      case Opened::kChanged:
        return Next::kAgain;
      case Opened::kMissing:
      case Opened::kRefused:
        Fail(std::move(message));
        return Next::kDone;
    }
    // The bytes the write replaces, read under the lock: what a backup holds.
    std::string content;
    result_.before.state = StoredRecord::State::kRead;
    if (access != Access::kWriteOnly) {
      if (const int error = ReadHead(fd.get(), &result_.before, options_.backup ? &content : nullptr)) {
        Fail(walk_.Failure("error reading", error));
        return Next::kDone;
      }
    }
    if (!Decided(result_.before)) return Next::kDone;
    if (access == Access::kReadOnly) {
      Fail(write_error_);  // it would change, and cannot be written
      return Next::kDone;
    }
    if (options_.dry_run) {
      result_.outcome = SaveResult::Outcome::kWritten;
      return Next::kDone;
    }
    const Held held(options_.hold);
    if (options_.backup) {
      if (const Status copied = Backup(walk_, content, place.info, &result_.backup_name); !copied.ok()) {
        Fail(copied.error());
        return Next::kDone;
      }
    }
    if (const Status written = WriteInPlace(walk_, std::move(fd), result_.after.ToBytes(), options_); !written.ok()) {
      Fail(written.error());
      return Next::kDone;
    }
    result_.outcome = SaveResult::Outcome::kWritten;
    return Next::kDone;
  }

  Next Missing(const Place& place) {
    result_.before.state = StoredRecord::State::kMissing;
    result_.before.error = walk_.Failure("cannot open", ENOENT);
    if (!Decided(result_.before)) return Next::kDone;
    if (options_.dry_run) {
      if (const Status tried = TryTemporary(walk_, place); !tried.ok()) {
        Fail(tried.error());
      } else {
        result_.outcome = SaveResult::Outcome::kWritten;
      }
      return Next::kDone;
    }
    const Held held(options_.hold);
    const NewFile made = WriteNew(walk_, place, result_.after.ToBytes(), options_, &result_);
    switch (made.outcome) {
      case NewFile::Outcome::kWritten:
        result_.outcome = SaveResult::Outcome::kWritten;
        return Next::kDone;
      case NewFile::Outcome::kNameTaken:
        return Next::kAgain;  // decided again from the record now there
      case NewFile::Outcome::kFailed:
        Fail(made.error);
        return Next::kDone;
    }
    return Next::kAgain;
  }

  // The caller's decision from the record as it stands; false when there
  // is nothing more to do (refused, or the bytes are already there).
  bool Decided(const StoredRecord& now) {
    Decision decision = decide_(now);
    if (decision.kind == Decision::Kind::kRefuse) {
      Fail(std::move(decision.error));
      return false;
    }
    result_.after = decision.record;
    if (options_.only_if_changed && now.Whole() && now.Record().ToBytes() == decision.record.ToBytes()) {
      result_.outcome = SaveResult::Outcome::kUnchanged;
      return false;
    }
    return true;
  }

  void Fail(std::string error) {
    result_.outcome = SaveResult::Outcome::kFailed;
    result_.error = std::move(error);
    result_.backup_name.clear();
  }

  PathWalk walk_;
  const Decide& decide_;
  const SaveOptions& options_;
  SaveResult result_;
  std::string write_error_;  // why the record could not be opened for writing
};

}  // namespace

SaveResult UpdateRecord(const std::string& path, const Decide& decide, const SaveOptions& options) {
  return Update(path, decide, options).Run();
}

Decide WriteWhole(const ConfigRecord& record) {
  return [&record](const StoredRecord&) { return Decision::Write(record); };
}

SaveResult SaveConfig(const ConfigRecord& record, const std::string& path, const SaveOptions& options) {
  SaveOptions always = options;
  always.only_if_changed = false;
  return UpdateRecord(path, WriteWhole(record), always);
}

}  // namespace brackwen
