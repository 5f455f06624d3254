// TextConsole: the operations the dialogue calls. It owns the Screen (what
// is meant to be shown), pulls keys from a KeySource and shows the Screen on
// a Display whenever it is about to wait for a key.
#ifndef BRACKWEN_CONSOLE_TEXT_CONSOLE_H_
#define BRACKWEN_CONSOLE_TEXT_CONSOLE_H_

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "console/console_io.h"
#include "console/key_decoder.h"
#include "console/screen.h"
#include "text/charset.h"

namespace brackwen {

// Raised inside a console operation to end the dialogue's current step:
// the armed trap key (to its target step) or a way out that saves nothing.
struct ConsoleStop {
  enum class Cause { kTrap, kInterrupt, kHangup, kSignal };
  Cause cause;
  int signal = 0;
};

// The line-end flag of PrintText and PrintNumber.
enum class LineEnd { kNone, kEnd };
// ReadText's width that takes the entry up to the end of the row.
inline constexpr int kToEndOfRow = 0;

class TextConsole {
 public:
  TextConsole(KeySource& keys, Display& display, const Charset& charset);

  void SetWindow(int top, int bottom);
  void ClearWindow();
  void MoveCursor(int row, int column);
  void PrintText(std::string_view text, LineEnd line_end);
  void PrintSpaces(int count);
  void PrintNumber(std::int16_t value, LineEnd line_end);
  // Asks again in place until the entry is a whole number in -32768..32767.
  // A number beyond those is said to be outside `low` to `high`, the range
  // the caller will check it against.
  std::int16_t ReadNumber(std::string_view prompt, int low = INT16_MIN, int high = INT16_MAX);
  // Width 40 returns exactly 40 characters, blank-filled; kToEndOfRow the
  // entry at its own length. Either way the entry stays within the row.
  std::string ReadText(std::string_view prompt, int width);
  // From now on `key` raises ConsoleStop (kTrap) at the next operation; the
  // caller knows where its trap leads.
  void TrapKey(KeyCode key);
  // Shows the final screen; nothing is open to close.
  void EndProgram();
  // While the dialogue waits on something other than a key (a save waiting
  // for the record's lock): the ways out typed meanwhile act, as they would
  // at the next operation; other keys are dropped, since none is asked for.
  void Poll();
  // Why the entry about to be asked again was refused ("16 is not 0 to
  // 15"), and how the run ended ("Nothing saved."), in words: a screen shows
  // neither, a stream of lines says both.
  void AskedAgain(std::string_view reason) {
    if (Narration* narration = display_.narration()) narration->AskedAgain(reason);
  }
  void SayEnded(std::string_view line) {
    if (Narration* narration = display_.narration()) narration->Ended(line);
  }

  const Screen& screen() const { return screen_; }

 private:
  // Acts on keys that have arrived, before a statement of the dialogue: a
  // way out at the head of the keys typed ahead is taken now.
  void Checkpoint();
  // Reads what input there is (waiting for some when `wait`) and decodes it.
  void Pump(bool wait);
  // Decoded keys into the queue typed ahead; Ctrl-L acts at once.
  void Queue(std::vector<Key>& keys);
  // The next key for an entry; the ways out on the way to it are taken.
  // *waited is set when it had to wait for input.
  Key NextKey(bool* waited);
  // F10 (when armed), Ctrl-C and Ctrl-Z act where they stand among the keys.
  bool IsWayOut(const Key& key) const;
  void ActOnWayOut(const Key& key);
  // With `number`, only a whole 16-bit number is accepted, and stored there.
  std::string ReadEntry(std::string_view prompt, size_t width, std::int16_t* number, int low = INT16_MIN,
                        int high = INT16_MAX);

  KeySource& keys_;
  Display& display_;
  const Charset& charset_;
  Screen screen_;
  KeyDecoder decoder_;
  std::deque<Key> typed_ahead_;
  bool trap_armed_ = false;
  KeyCode trap_key_ = KeyCode::kF10;
};

}  // namespace brackwen

#endif  // BRACKWEN_CONSOLE_TEXT_CONSOLE_H_
