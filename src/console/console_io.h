// The two edges of the console: a KeySource that input bytes come from and
// a Display that shows the Screen. The terminal is the real pair; tests and
// fuzzers use a headless one.
#ifndef BRACKWEN_CONSOLE_CONSOLE_IO_H_
#define BRACKWEN_CONSOLE_CONSOLE_IO_H_

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "console/key_decoder.h"
#include "console/screen.h"

namespace brackwen {

enum class InputStatus {
  kData,
  kTimeout,
  kClosed,     // the input is gone for good
  kSignal,     // a signal asked the program to end
  kResized,    // the terminal changed its size
  kContinued,  // the program was continued without having stopped itself
  kSuspend,    // asked to stop (SIGTSTP from outside)
};

class KeySource {
 public:
  virtual ~KeySource() = default;
  // Waits up to timeout_ms (-1: without limit; 0: only what is there) and
  // appends what came. For kSignal the signal's number goes to *signal.
  virtual InputStatus Read(std::string& bytes, int timeout_ms, int* signal) = 0;
  // The key strings this source's terminal sends, beyond the built-in ones.
  virtual std::vector<KeyString> KeyStrings() const { return {}; }
  // The clock the key decoder's waits are measured on.
  virtual KeyDecoder::Time Now() { return std::chrono::steady_clock::now(); }
};

// What a stream of lines needs and a screen does not: a screen shows where
// an entry is, a stream must say each prompt as its entry begins, print an
// answer typed ahead of its prompt after it, and say in words why an entry
// is asked again, that one was cut, and how the run ended. Its terminal
// echoes what is typed itself (its canonical mode).
class Narration {
 public:
  virtual ~Narration() = default;
  // An entry begins, its prompt on the screen.
  virtual void EntryStarted(const Screen& screen) = 0;
  // The entry was taken; `typed_ahead`: all of it had come before its
  // prompt was shown, so the terminal echoed it before the prompt.
  virtual void EntryTaken(const Screen& screen, bool typed_ahead) = 0;
  // An entry refused characters past its limit; `kept` were taken.
  virtual void EntryCut(size_t kept) = 0;
  virtual void AskedAgain(std::string_view reason) = 0;
  virtual void Ended(std::string_view line) = 0;
};

class Display {
 public:
  virtual ~Display() = default;
  // Brings what is shown up to date with the screen.
  virtual void Render(const Screen& screen) = 0;
  // The last frame, as the program ends: not waited for if the terminal
  // takes no output.
  virtual void RenderLast(const Screen& screen) { Render(screen); }
  // Ctrl-L: the next render shows everything again from scratch.
  virtual void Repaint() {}
  // The terminal's size changed, or it was continued behind our back:
  // whatever it shows now is repainted at the next render.
  virtual void Resized() { Repaint(); }
  virtual void Continued() { Repaint(); }
  // Ctrl-Z: gives the terminal back to the shell until resumed.
  virtual void Suspend() {}
  // Whether the screen can be seen: not while a notice stands in for it
  // (a terminal too small), when keys meant for it are dropped.
  virtual bool Shows() const { return true; }
  // A stream of lines, which says in words what a screen shows; nullptr for
  // a screen.
  virtual Narration* narration() { return nullptr; }
};

}  // namespace brackwen

#endif  // BRACKWEN_CONSOLE_CONSOLE_IO_H_
