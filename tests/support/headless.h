// A console without a terminal, for tests and fuzzing: keys come from a
// script and the screen is read back from the TextConsole.
#ifndef BRACKWEN_TESTS_SUPPORT_HEADLESS_H_
#define BRACKWEN_TESTS_SUPPORT_HEADLESS_H_

#include <string>
#include <vector>

#include "console/console_io.h"

namespace brackwen {

// Each chunk arrives whole when the console next reads: only while it waits
// for a key, or, for an eager chunk, already at the next checkpoint, as
// keys typed ahead reach a real terminal. An empty chunk is a pause in which
// the key decoder's wait runs out. After the last chunk the input is
// closed, as when the terminal goes away. The clock stands still except in
// the pauses, so the script alone decides what the decoder sees.
class ScriptedKeys : public KeySource {
 public:
  struct Chunk {
    std::string bytes;
    bool eager = false;
  };
  explicit ScriptedKeys(const std::vector<std::string>& chunks);
  explicit ScriptedKeys(std::vector<Chunk> chunks) : chunks_(std::move(chunks)) {}
  InputStatus Read(std::string& bytes, int timeout_ms, int* signal) override;
  KeyDecoder::Time Now() override { return now_; }

 private:
  std::vector<Chunk> chunks_;
  size_t next_ = 0;
  KeyDecoder::Time now_{};
};

class HeadlessDisplay : public Display {
 public:
  void Render(const Screen& screen) override { shown = screen; }
  Screen shown;  // the last frame
};

}  // namespace brackwen

#endif  // BRACKWEN_TESTS_SUPPORT_HEADLESS_H_
