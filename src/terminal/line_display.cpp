// LineDisplay: the LineView's text written to the terminal as it is, and
// the words a stream of lines needs: why an entry is asked again, an
// answer typed ahead of its prompt, and how the run ended.
#include "terminal/line_display.h"

#include <utility>

#include "text/utf8.h"

namespace brackwen {

void LineDisplay::Render(const Screen& screen) { Show(screen, LineView::Moment::kWaiting); }

void LineDisplay::RenderLast(const Screen& screen) {
  if (tty_.blocked()) return;
  Show(screen, LineView::Moment::kEnd);
  SayEnd();
}

void LineDisplay::EntryStarted(const Screen& screen) {
  Show(screen, LineView::Moment::kWaiting);
  prompt_waits_ = true;
}

void LineDisplay::EntryTaken(const Screen& screen, bool typed_ahead) {
  if (typed_ahead && tty_.modes_set()) tty_.Send(view_.TypedAhead(screen), Tty::Wait::kUntilInput, signals_);
  prompt_again_ = true;
  prompt_waits_ = false;
}

void LineDisplay::AskedAgain(std::string_view reason) { note_ += Printable(reason) + "\n"; }

void LineDisplay::Ended(std::string_view line) { end_ = Printable(line) + "\n"; }

Status LineDisplay::Stop() {
  if (!tty_.blocked()) SayEnd();
  return tty_.RestoreModes();
}

void LineDisplay::SayEnd() {
  if (end_.empty() || !tty_.modes_set()) return;
  // Ended at a prompt (end of file, Ctrl-C, a signal): a listener would
  // hear the end line as the answer, so it goes on a line of its own.
  std::string out;
  if (std::exchange(prompt_waits_, false)) out += '\n';
  out += std::exchange(end_, {});
  tty_.Send(out, Tty::Wait::kFinal, signals_);
}

void LineDisplay::Show(const Screen& screen, LineView::Moment moment) {
  if (!tty_.modes_set()) return;
  const LineView::Prompt prompt =
      std::exchange(prompt_again_, false) ? LineView::Prompt::kAgain : LineView::Prompt::kIfChanged;
  const std::string out = std::exchange(note_, {}) + view_.Update(screen, prompt, moment);
  tty_.Send(out, moment == LineView::Moment::kEnd ? Tty::Wait::kFinal : Tty::Wait::kUntilInput, signals_);
}

void LineDisplay::Suspend() {
  (void)tty_.RestoreModes();  // a terminal that would not go back is put right on resume
  signals_.StopProcess();
  tty_.Resume(Tty::Stopped::kOurStop);
  prompt_again_ = true;
}

void LineDisplay::Continued() {
  tty_.Resume(Tty::Stopped::kContinued);
  prompt_again_ = true;
}

void LineDisplay::EntryCut(size_t kept) {
  note_ += "(only the first " + std::to_string(kept) + " characters are kept)\n";
}

}  // namespace brackwen
