// Terminal: the start and the stop of the terminal, mirrored.
#include "terminal/terminal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace brackwen {

// Builds the terminal's parts in dependency order and takes them down again. Open settles first
// between full screen and line by line, since that decides the crash text, the key strings and
// which display is made. A return part-way destroys the half-built object, whose destructor runs
// Stop, so Stop has to cope with null members.
Result<std::unique_ptr<Terminal>> Terminal::Open(const Charset& charset, bool line) {
  if (Status terminal = Tty::IsTerminal(); !terminal.ok()) return terminal;
  std::unique_ptr<Terminal> terminal(new Terminal);
  const char* term = std::getenv("TERM");
  if (!line && (!term || !*term)) {
    line = true;
    terminal->note_ = "TERM is not set; asking line by line";
  }
  if (!line) {
    // An unknown TERM still loads, with the built-in strings; a known entry without cup gives an
    // empty string here and turns to line mode.
    Result<Terminfo> caps = Terminfo::Load(nullptr, Terminfo::Need::kAsItIs);
    if (caps.ok() && (*caps)[Terminfo::kCup].empty()) {
      line = true;
      terminal->note_ = std::string("terminal type '") + term + "' cannot place the cursor; asking line by line";
    } else {
      if (!caps.ok()) return caps.fault();
      // Fills in a missing cr or clear; with neither clear nor el, Open fails instead of turning
      // to line mode.
      if (Status complete = caps->Complete(nullptr); !complete.ok()) return complete;
      terminal->caps_ = std::make_unique<Terminfo>(std::move(*caps));
    }
  }
  Result<std::unique_ptr<Signals>> signals = Signals::Install();
  if (!signals.ok()) return signals.fault();
  terminal->signals_ = std::move(*signals);
  // caps_ is null in line mode, so it must not be dereferenced then.
  const std::string crash_text = line ? std::string() : TtyDisplay::CrashText(*terminal->caps_);
  Result<std::unique_ptr<Tty>> tty = Tty::Open(crash_text);
  if (!tty.ok()) return tty.fault();
  terminal->tty_ = std::move(*tty);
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
  if (!started) return Status::Failed(std::string("cannot set the terminal's modes: ") + std::strerror(errno));
  return terminal;
}

Status Terminal::Stop() {
  Status stopped = Status::Ok();
  // At most one display exists; a second call finds both null and returns Ok.
  if (screen_display_) stopped = screen_display_->Stop();
  if (line_display_) stopped = line_display_->Stop();
  // Then the device closed, and the signals as they were.
  screen_display_.reset();
  line_display_.reset();
  keys_.reset();
  // ~Tty restores the modes if the display has not, so it precedes the signals.
  tty_.reset();
  signals_.reset();
  return stopped;
}

}  // namespace brackwen
