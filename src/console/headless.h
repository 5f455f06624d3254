// A console without a terminal, for tests and fuzzing: keys come from a
// script and the screen is read back from the TextConsole.
#ifndef BRACKWEN_CONSOLE_HEADLESS_H_
#define BRACKWEN_CONSOLE_HEADLESS_H_

#include <string>
#include <vector>

#include "console/text_console.h"

namespace brackwen {

// Each chunk arrives whole when the console waits for a key; an empty chunk
// is a pause in which the escape timeout runs out. After the last chunk the
// input is closed, as when the terminal goes away.
class ScriptedKeys : public KeySource {
 public:
  explicit ScriptedKeys(std::vector<std::string> chunks) : chunks_(std::move(chunks)) {}
  InputStatus Read(std::string& bytes, int timeout_ms, int* signal) override;

 private:
  std::vector<std::string> chunks_;
  size_t next_ = 0;
};

class HeadlessDisplay : public Display {
 public:
  void Render(const Screen& screen) override { shown = screen; }
  Screen shown;  // the last frame
};

}  // namespace brackwen

#endif  // BRACKWEN_CONSOLE_HEADLESS_H_
