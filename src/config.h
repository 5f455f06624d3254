// CONFIG: the configuration dialogue, as a run of named steps over a
// TextConsole.
#ifndef BRACKWEN_CONFIG_H_
#define BRACKWEN_CONFIG_H_

#include <string>

#include "console/text_console.h"
#include "record/config_record.h"

namespace brackwen {

struct Outcome {
  enum class Ending {
    kSaved,        // the record was written
    kNotSaved,     // F10, a line number outside 1 to 11, or the terminal gone
    kInterrupted,  // Ctrl-C
    kSignal,       // a signal asked us to end; `signal` says which
    kSaveFailed,   // `error` says why
  };
  Ending ending = Ending::kNotSaved;
  int signal = 0;
  std::string error;
  ConfigRecord record;  // as the dialogue left it
};

Outcome RunDialogue(TextConsole& console);

}  // namespace brackwen

#endif  // BRACKWEN_CONFIG_H_
