// TextConsole: the operations the dialogue calls. It owns the Screen (what
// is meant to be shown), pulls keys from a KeySource and shows the Screen on
// a Display whenever it is about to wait for a key.
#ifndef BRACKWEN_CONSOLE_TEXT_CONSOLE_H_
#define BRACKWEN_CONSOLE_TEXT_CONSOLE_H_

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "console/charset.h"
#include "console/keyboard.h"
#include "console/screen.h"

namespace brackwen {

enum class InputStatus { kData, kTimeout, kClosed, kSignal };

class KeySource {
 public:
  virtual ~KeySource() = default;
  // Waits up to timeout_ms (-1: without limit; 0: only what is there) and
  // appends what came. kClosed: the input is gone for good. kSignal: a
  // signal asked the program to end; its number goes to *signal.
  virtual InputStatus Read(std::string& bytes, int timeout_ms, int* signal) = 0;
  // Lets the source teach the decoder its own key strings (terminfo).
  virtual void AddKeys(KeyDecoder&) {}
};

class Display {
 public:
  virtual ~Display() = default;
  // Brings what is shown up to date with the screen.
  virtual void Render(const Screen& screen) = 0;
  // Ctrl-L: shows everything again from scratch.
  virtual void Repaint() {}
  // Ctrl-Z: gives the terminal back to the shell until resumed.
  virtual void Suspend() {}
};

// Raised inside a console operation to end the dialogue's current step:
// the armed trap key (to its target step) or a way out that saves nothing.
struct ConsoleStop {
  enum class Cause { kTrap, kInterrupt, kHangup, kSignal };
  Cause cause;
  int target = 0;
  int signal = 0;
};

class TextConsole {
 public:
  TextConsole(KeySource& keys, Display& display, Charset& charset);

  void SetWindow(int top, int bottom);
  void ClearWindow();
  void MoveCursor(int row, int column);
  void PrintText(std::string_view text, bool line_end);
  void PrintSpaces(int count);
  void PrintNumber(std::int16_t value, bool line_end);
  // Asks again in place until the entry is a whole number in -32768..32767.
  std::int16_t ReadNumber(std::string_view prompt);
  // Width 40 returns exactly 40 characters, blank-filled; width 0 the entry
  // at its own length. Either way the entry stays within the row.
  std::string ReadText(std::string_view prompt, int width);
  // From now on `key` raises ConsoleStop with `target` at the next operation.
  void TrapKey(KeyCode key, int target);
  // Shows the final screen; nothing is open to close.
  void EndProgram();

  const Screen& screen() const { return screen_; }

 private:
  // Acts on keys that have arrived, before a statement of the dialogue.
  void Checkpoint() { Pump(false); }
  void Pump(bool wait);
  Key NextKey();
  // With `number`, only a whole 16-bit number is accepted, and stored there.
  std::string ReadEntry(std::string_view prompt, size_t width, std::int16_t* number);

  KeySource& keys_;
  Display& display_;
  Charset& charset_;
  Screen screen_;
  KeyDecoder decoder_;
  bool encoding_known_ = false;
  std::deque<Key> typed_ahead_;
  bool trap_armed_ = false;
  KeyCode trap_key_ = KeyCode::kF10;
  int trap_target_ = 0;
};

// The number an entry stands for, if it is one: blanks around it dropped, an
// optional sign, then digits, within the 16-bit range.
bool ParseNumber(std::string_view entry, std::int16_t* value);

}  // namespace brackwen

#endif  // BRACKWEN_CONSOLE_TEXT_CONSOLE_H_
