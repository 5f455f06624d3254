// How the modes that write (--load, --set, --edit) save: under the
// terminal layer's signal hold, handed to the record layer through its
// small interface; a backup when --backup asks; and with -v what was
// written said on stdout.
#ifndef BRACKWEN_MODES_SAVING_H_
#define BRACKWEN_MODES_SAVING_H_

#include "modes/modes.h"
#include "record/record_file.h"
#include "terminal/signals.h"

namespace brackwen {

class SignalSaveHold : public SaveHold {
 public:
  void Begin() override { held_.Begin(); }
  void End() override { held_.End(); }

 private:
  SignalsHeld held_;
};

// SaveIfChanged as the command line asks for it, then what it did: the
// failure on stderr (nothing on stdout), or with -v the backup's name, the
// --diff lines of what was written, or `unchanged`. The exit status.
int SaveAndReport(const ConfigRecord& record, const CommandLine& line);
int SaveAndReport(const ConfigRecord& record, const CommandLine& line, StoredRecord before);

}  // namespace brackwen

#endif  // BRACKWEN_MODES_SAVING_H_
