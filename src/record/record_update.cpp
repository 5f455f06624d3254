// The one read-decide-write. Every write opens the file that has the name,
// locks it, and only then reads what it compares, backs up or keeps, so
// that two writers never decide from the same bytes; the lock goes only
// after the write is synced and closed. A writer that loses the race to
// create the file goes round again and decides from the record now there.
#include "record/record_update.h"

#include <fcntl.h>

#include <cerrno>
#include <optional>

#include "record/record_file.h"
#include "record/record_open.h"
#include "record/record_write.h"

namespace brackwen {
namespace {

// How one turn of the update went: done (the result says how), or another
// turn, because another writer gave the name a file first.
enum class Next { kDone, kAgain };

class Update {
 public:
  Update(const std::string& path, const Decide& decide, const SaveOptions& options)
      : walk_(path), decide_(decide), options_(options), tries_(options.wait) {}

  // Every turn, whether the open went round again or another writer named
  // the file first, is counted against the one bound the open keeps.
  SaveResult Run() {
    do {
      result_ = Saved{};
      if (TakeTurn() == Next::kDone) return std::move(result_);
    } while (tries_.Another());
    Fail(walk_.Failure("cannot open", kKeptChanging));
    return std::move(result_);
  }

 private:
  // A write compares and keeps, so it reads too. A record that cannot be
  // opened for writing (a read-only file, a read-only file system) is still
  // read under a shared lock, since a run that would change nothing
  // succeeds for a user who may only read; and the dialogue's save, which
  // compares nothing, can write a file it may not read.
  Next TakeTurn() {
    const bool compares = options_.only_if_changed;
    Result<Found, OpenFault> found = OpenLocked(walk_,
                                                {.flags = O_RDWR,
                                                 .lock = LockKind::kExclusive,
                                                 .fallback_flags = compares ? O_RDONLY : O_WRONLY,
                                                 .fallback_lock = compares ? LockKind::kShared : LockKind::kExclusive,
                                                 .wait = options_.wait,
                                                 .steps = &options_},
                                                &tries_);
    if (found.ok() ? found->unlocked : found.fault().unlocked) result_.note = NoLockNote(walk_);
    if (!found.ok()) {
      if (found.fault().kind == OpenFault::Kind::kStopped) {
        Settle(SaveFault{SaveFault::Kind::kStopped, {}});
      } else {
        Fail(found.fault().error);
      }
      return Next::kDone;
    }
    if (found->missing()) return Missing(found->place);
    return Existing(*found);
  }

  Next Existing(Found& found) {
    const bool read_only = found.fallback() && options_.only_if_changed;
    const bool write_only = found.fallback() && !options_.only_if_changed;
    // The bytes the write replaces, read under the lock.
    if (!write_only) {
      Result<StoredRecord, IoFault> read = ReadHead(found.fd.get());
      if (!read.ok()) {
        Fail(walk_.Failure("error reading", read.fault().error));
        return Next::kDone;
      }
      result_->before = std::move(*read);
    }
    if (!Decided(result_->before)) return Next::kDone;
    if (read_only) {
      Fail(found.first_access.error());  // it would change, and cannot be written
      return Next::kDone;
    }
    if (options_.dry_run) {
      WouldWrite(RecordFits(walk_));
      return Next::kDone;
    }
    // A limit already in force: said before anything is made or written.
    if (const Status fits = RecordFits(walk_); !fits.ok()) {
      Fail(fits.error() + kNothingChanged);
      return Next::kDone;
    }
    const Held held(options_.hold);
    TakeAwayLeftovers(found.place.directory.get(), found.place.name);
    std::optional<MadeBackup> backup;
    if (options_.backup) {
      Result<MadeBackup> copied = Backup(walk_, found.fd.get(), options_);
      if (!copied.ok()) {
        Fail(copied.error());
        return Next::kDone;
      }
      result_->backup_name = copied->shown();
      backup = std::move(*copied);
    }
    const Result<Written, WriteFault> written = WriteInPlace(walk_, std::move(found.fd), result_->after.ToBytes(),
                                                             write_only ? nullptr : &result_->before, options_);
    if (!written.ok()) {
      if (backup && written.fault().unchanged) backup->Remove();  // no change, no copy
      Fail(written.fault().error);
      return Next::kDone;
    }
    result_->changed = true;
    return Next::kDone;
  }

  Next Missing(const Place& place) {
    result_->before.exists = false;
    if (!Decided(result_->before)) return Next::kDone;
    if (options_.dry_run) {
      const Status tried = TryNewFile(walk_, place, options_);
      WouldWrite(tried.ok() ? RecordFits(walk_) : tried);
      return Next::kDone;
    }
    const Held held(options_.hold);
    const Result<NewFile> made = WriteNew(walk_, place, result_->after.ToBytes(), options_, &result_);
    if (!made.ok()) {
      Fail(made.error());
      return Next::kDone;
    }
    switch (*made) {
      case NewFile::kWritten:
        result_->changed = true;
        return Next::kDone;
      case NewFile::kNameTaken:
        return Next::kAgain;  // decided again from the record now there
    }
    return Next::kAgain;
  }

  // The caller's decision from the record as it stands; false when there
  // is nothing more to do (refused, or the bytes are already there).
  bool Decided(const StoredRecord& now) {
    const Decision decision = decide_(now);
    if (!decision.ok()) {
      Fail(decision.error());
      return false;
    }
    result_->after = *decision;
    if (options_.only_if_changed && now.Whole() && now.Record().ToBytes() == decision->ToBytes()) {
      return false;  // unchanged
    }
    return true;
  }

  // A dry run's end: the write would happen, or the check it would fail.
  void WouldWrite(const Status& checked) {
    if (checked.ok()) {
      result_->changed = true;
    } else {
      Fail(checked.error());
    }
  }

  void Fail(std::string error) { Settle(SaveFault{SaveFault::Kind::kFailed, std::move(error)}); }
  // The fault in place of what was done, the note kept.
  void Settle(SaveFault fault) { static_cast<Result<Saved, SaveFault>&>(result_) = std::move(fault); }

  PathWalk walk_;
  const Decide& decide_;
  const SaveOptions& options_;
  Tries tries_;
  SaveResult result_ = Saved{};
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
