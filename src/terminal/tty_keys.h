// TtyKeys: the key source of a real terminal. Reads what the terminal sends
// with the key decoder's waits, and turns the signals that concern the
// screen (a resize, a stop, a continue) into events for the console.
#ifndef BRACKWEN_TERMINAL_TTY_KEYS_H_
#define BRACKWEN_TERMINAL_TTY_KEYS_H_

#include <string>
#include <vector>

#include "console/console_io.h"
#include "terminal/signals.h"
#include "terminal/tty.h"

namespace brackwen {

class TtyKeys : public KeySource {
 public:
  // `line_mode`: the terminal is in canonical mode, where Ctrl-C comes as
  // SIGINT; it is given to the console as the key it was.
  TtyKeys(Tty& tty, const Signals& signals, std::vector<KeyString> keys, bool line_mode = false)
      : tty_(tty), signals_(signals), keys_(std::move(keys)), line_mode_(line_mode) {}

  InputStatus Read(std::string& bytes, int timeout_ms, int* signal) override;
  std::vector<KeyString> KeyStrings() const override { return keys_; }

 private:
  Tty& tty_;
  const Signals& signals_;
  const std::vector<KeyString> keys_;
  const bool line_mode_;
};

}  // namespace brackwen

#endif  // BRACKWEN_TERMINAL_TTY_KEYS_H_
