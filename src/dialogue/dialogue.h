// CONFIG: the configuration dialogue, as a run of named steps over a
// TextConsole, walking the FieldTable (dialogue/field_table.h).
#ifndef BRACKWEN_DIALOGUE_DIALOGUE_H_
#define BRACKWEN_DIALOGUE_DIALOGUE_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/text_console.h"
#include "dialogue/field_table.h"
#include "record/config_record.h"
#include "record/record_file.h"
#include "text/status.h"

namespace brackwen {

struct Outcome {
  enum class Ending {
    kSaved,        // the record was written
    kNotSaved,     // F10, a line number outside 1 to 11, or the terminal gone
    kInterrupted,  // Ctrl-C
    kSignal,       // a signal asked us to end; `signal` says which
    kSaveFailed,   // `save` says why
  };
  Ending ending = Ending::kNotSaved;
  int signal = 0;
  Status save = Status::Ok();  // not ok for kSaveFailed alone
  ConfigRecord record;         // as the dialogue left it
  // The answers were confirmed but never saved (a failed save, or a way out
  // taken while the save waited for the record's lock): keep them.
  bool keep_answers = false;
};

// Runs the whole dialogue; a confirmed record is saved to `record_path`,
// under `hold` when one is given.
Outcome RunDialogue(TextConsole& console, const std::string& record_path = kConfigFileName, SaveHold* hold = nullptr);

}  // namespace brackwen

#endif  // BRACKWEN_DIALOGUE_DIALOGUE_H_
