// The hold every save of the modes writes under: the terminal layer's
// signal block, handed to the record layer through its small interface.
#ifndef BRACKWEN_MODES_SAVE_HOLD_H_
#define BRACKWEN_MODES_SAVE_HOLD_H_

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

}  // namespace brackwen

#endif  // BRACKWEN_MODES_SAVE_HOLD_H_
