// Terminal: the start and the stop of the terminal, mirrored.
#include "terminal/terminal.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brackwen {

std::unique_ptr<Terminal> Terminal::Open(const Charset& charset, std::string* error) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    *error = "standard input and output must be a terminal; --load writes the record without one";
    return nullptr;
  }
  std::unique_ptr<Terminal> terminal(new Terminal);
  std::optional<Terminfo> caps = Terminfo::Load(nullptr, error);
  if (!caps) return nullptr;
  terminal->caps_ = std::make_unique<Terminfo>(std::move(*caps));
  terminal->signals_ = Signals::Install(error);
  if (!terminal->signals_) return nullptr;
  terminal->tty_ = Tty::Open(*terminal->signals_, TtyDisplay::CrashText(*terminal->caps_), error);
  if (!terminal->tty_) return nullptr;
  terminal->keys_ = std::make_unique<TtyKeys>(*terminal->tty_, terminal->caps_->keys());
  terminal->display_ =
      std::make_unique<TtyDisplay>(*terminal->tty_, *terminal->signals_, *terminal->caps_, charset);
  if (!terminal->display_->Start()) {
    *error = std::string("cannot set the terminal's modes: ") + std::strerror(errno);
    return nullptr;
  }
  return terminal;
}

std::string Terminal::Stop() {
  std::string error;
  if (display_) error = display_->Stop();
  // Then the device closed, and the signals as they were.
  display_.reset();
  keys_.reset();
  tty_.reset();
  signals_.reset();
  return error;
}

}  // namespace brackwen
