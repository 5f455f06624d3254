// Terminal: the start and the stop of the terminal, mirrored.
#include "terminal/terminal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace brackwen {

std::unique_ptr<Terminal> Terminal::Open(const Charset& charset, bool line, std::string* note, std::string* error) {
  if (!Tty::IsTerminal(error)) return nullptr;
  std::unique_ptr<Terminal> terminal(new Terminal);
  const char* term = std::getenv("TERM");
  if (!line && (!term || !*term)) {
    line = true;
    *note = "TERM is not set; asking line by line";
  }
  if (!line) {
    std::optional<Terminfo> caps = Terminfo::Load(nullptr, error, Terminfo::Need::kAsItIs);
    if (caps && (*caps)[Terminfo::kCup].empty()) {
      line = true;
      *note = std::string("terminal type '") + term + "' cannot place the cursor; asking line by line";
    } else {
      if (!caps || !caps->Complete(nullptr, error)) return nullptr;
      terminal->caps_ = std::make_unique<Terminfo>(std::move(*caps));
    }
  }
  terminal->signals_ = Signals::Install(error);
  if (!terminal->signals_) return nullptr;
  const std::string crash_text = line ? std::string() : TtyDisplay::CrashText(*terminal->caps_);
  terminal->tty_ = Tty::Open(crash_text, error);
  if (!terminal->tty_) return nullptr;
  bool started = false;
  if (line) {
    terminal->keys_ = std::make_unique<TtyKeys>(*terminal->tty_, *terminal->signals_, std::vector<KeyString>{}, true);
    terminal->line_display_ = std::make_unique<LineDisplay>(*terminal->tty_, *terminal->signals_, charset);
    started = terminal->line_display_->Start();
  } else {
    terminal->keys_ = std::make_unique<TtyKeys>(*terminal->tty_, *terminal->signals_, terminal->caps_->keys());
    terminal->screen_display_ =
        std::make_unique<TtyDisplay>(*terminal->tty_, *terminal->signals_, *terminal->caps_, charset);
    started = terminal->screen_display_->Start();
  }
  if (!started) {
    *error = std::string("cannot set the terminal's modes: ") + std::strerror(errno);
    return nullptr;
  }
  return terminal;
}

std::string Terminal::Stop() {
  std::string error;
  if (screen_display_) error = screen_display_->Stop();
  if (line_display_) error = line_display_->Stop();
  // Then the device closed, and the signals as they were.
  screen_display_.reset();
  line_display_.reset();
  keys_.reset();
  tty_.reset();
  signals_.reset();
  return error;
}

}  // namespace brackwen
