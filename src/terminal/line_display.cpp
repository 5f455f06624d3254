// LineDisplay: the LineView's text written to the terminal as it is.
#include "terminal/line_display.h"

#include <utility>

namespace brackwen {

void LineDisplay::Render(const Screen& screen) { Show(screen, false); }

void LineDisplay::Finish(const Screen& screen) {
  if (!tty_.blocked()) Show(screen, true);
}

void LineDisplay::Show(const Screen& screen, bool final) {
  if (!tty_.modes_set()) return;
  // A prompt is given again once an entry has been read since the last,
  // or the shell has had the terminal meanwhile.
  const bool prompt_again = tty_.inputs() != inputs_seen_ || std::exchange(resumed_, false);
  inputs_seen_ = tty_.inputs();
  const std::string out = note_ + view_.Update(screen, prompt_again, final);
  note_.clear();
  tty_.Send(out, final ? Tty::Wait::kFinal : Tty::Wait::kUntilInput);
}

void LineDisplay::Suspend() {
  Stop();
  signals_.StopProcess();
  tty_.Resume(true);
  resumed_ = true;
}

void LineDisplay::Continued() {
  tty_.Resume(false);
  resumed_ = true;
}

void LineDisplay::EntryCut(size_t kept) {
  note_ = "(only the first " + std::to_string(kept) + " characters are kept)\n";
}

}  // namespace brackwen
