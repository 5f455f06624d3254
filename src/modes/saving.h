// How the modes that write (--load, --set, --edit) save: one read-decide-
// write under the record's lock, the signal hold of the terminal layer
// handed to the record layer through its small interface, a backup when
// --backup asks, nothing written with -n; and with -v what was written
// said on stdout, as text or as one JSON object.
#ifndef BRACKWEN_MODES_SAVING_H_
#define BRACKWEN_MODES_SAVING_H_

#include "modes/modes.h"
#include "record/record_file.h"
#include "record/record_update.h"
#include "terminal/signals.h"

namespace brackwen {

class SignalSaveHold : public SaveHold {
 public:
  void Begin() override { held_.Begin(); }
  void End() override { held_.End(); }

 private:
  SignalsHeld held_;
};

// The update as the command line asks for it (--backup, -n), decided by
// `decide` from the record as it stands under the lock; written only where
// its 174 bytes change.
SaveResult Save(const Decide& decide, const CommandLine& line, const LockWait& wait = {});

// What a save of `record` would do, by every check the write makes, with
// nothing written: --diff's answer for --load.
SaveResult WouldSave(const ConfigRecord& record, const CommandLine& line);

// What the save did: the note of a file system that cannot lock and any
// failure on stderr (nothing on stdout then), or with -v the backup's name
// and the --diff lines of what was written, or `unchanged`; with --json
// the report as one object; with -n the same, then on stderr that the
// record was not written. The exit status.
int ReportSave(const SaveResult& saved, const CommandLine& line);

// Both, for a record given whole.
int SaveAndReport(const ConfigRecord& record, const CommandLine& line);

}  // namespace brackwen

#endif  // BRACKWEN_MODES_SAVING_H_
