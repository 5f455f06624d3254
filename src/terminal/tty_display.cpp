// TtyDisplay: what it sends besides the renderer's frames: smkx at start,
// clear and a notice while the terminal is too small, and sgr0, cnorm and
// rmkx at the end. No alternate screen, no colours, no queries.
#include "terminal/tty_display.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace brackwen {

std::string TtyDisplay::CrashText(const Terminfo& caps) {
  return caps.Param(Terminfo::kCup, kRows - 1, 0) + caps[Terminfo::kRmkx] + caps[Terminfo::kCnorm];
}

bool TtyDisplay::Start() {
  if (!tty_.EnterRawMode()) return false;
  // Keypad mode goes out with the next frame, in the same write.
  pending_ = caps_[Terminfo::kSmkx];
  return true;
}

Status TtyDisplay::Stop() {
  if (!tty_.modes_set()) return Status::Ok();
  // Nothing was shown (a check refused before the first frame): the
  // terminal is left exactly where it was, for the message.
  if (!sent_) return tty_.RestoreModes();
  // A frame the terminal would not take is dropped; where the cursor is
  // then is not known.
  if (!unsent_.empty()) {
    unsent_.clear();
    renderer_.Invalidate();
  }
  std::string out = renderer_.MoveTo(kRows, 1);
  out += caps_[Terminfo::kSgr0] + caps_[Terminfo::kCnorm] + caps_[Terminfo::kRmkx];
  // The output first, then the modes at once: a drain that a signal or a
  // stopped reader cuts short must never leave the line raw.
  tty_.Send(out, tty_.blocked() ? Tty::Wait::kNoWait : Tty::Wait::kFinal, signals_);
  return tty_.RestoreModes();
}

void TtyDisplay::Suspend() {
  (void)Stop();  // a terminal that would not go back is put right on resume
  signals_.StopProcess();
  tty_.Resume(Tty::Stopped::kOurStop);
  pending_ = caps_[Terminfo::kSmkx];
  Repaint();
}

void TtyDisplay::Continued() {
  tty_.Resume(Tty::Stopped::kContinued);
  pending_ = caps_[Terminfo::kSmkx];
  Repaint();
}

void TtyDisplay::Resized() {
  tty_.ReadSize();
  Repaint();
}

void TtyDisplay::Repaint() {
  renderer_.Invalidate();
  too_small_shown_ = false;
}

// A size of 0 means the terminal does not know its own: assume it fits.
bool TtyDisplay::TooSmall() const {
  return (tty_.rows() > 0 && tty_.rows() < kRows) || (tty_.columns() > 0 && tty_.columns() < kColumns);
}

bool TtyDisplay::Shows() const { return !TooSmall(); }

namespace {

// `text` in rows of at most `width` characters, broken where words meet;
// a word longer than a row is cut.
std::vector<std::string> WrapWords(const std::string& text, size_t width) {
  std::vector<std::string> rows;
  std::string row;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find(' ', at), text.size());
    const std::string word = text.substr(at, std::min(end - at, width));
    if (!row.empty() && row.size() + 1 + word.size() > width) rows.push_back(std::exchange(row, {}));
    row += (row.empty() ? "" : " ") + word;
    at = end + 1;
  }
  if (!row.empty()) rows.push_back(row);
  return rows;
}

}  // namespace

void TtyDisplay::ShowTooSmall() {
  if (too_small_shown_) return;
  too_small_shown_ = true;
  char notice[160];
  std::snprintf(notice, sizeof notice,
                "Needs a terminal of %dx%d; this one is %dx%d. Make it larger, or press F10 to quit.", kColumns, kRows,
                tty_.columns(), tty_.rows());
  // Short of the last column, where a terminal may wrap on its own; over
  // as many rows as there are.
  const size_t width = tty_.columns() > 1 ? static_cast<size_t>(tty_.columns() - 1) : 1;
  std::vector<std::string> rows = WrapWords(notice, width);
  if (tty_.rows() > 0 && rows.size() > static_cast<size_t>(tty_.rows())) rows.resize(static_cast<size_t>(tty_.rows()));
  // Whatever was still to go is overtaken by the clear.
  unsent_.clear();
  sent_ = true;
  std::string out = std::exchange(pending_, {}) + caps_[Terminfo::kClear];
  for (size_t row = 0; row < rows.size(); ++row)
    out += caps_.Param(Terminfo::kCup, static_cast<int>(row), 0) + rows[row];
  if (tty_.Send(out, Tty::Wait::kUntilInput, signals_) < out.size()) too_small_shown_ = false;
  renderer_.Invalidate();  // the whole screen is drawn again once it fits
}

void TtyDisplay::Render(const Screen& screen) { Show(screen, Tty::Wait::kUntilInput); }

void TtyDisplay::RenderLast(const Screen& screen) {
  // Ending: what the terminal will not take is dropped, not waited for.
  if (!tty_.blocked()) Show(screen, Tty::Wait::kFinal);
}

void TtyDisplay::Show(const Screen& screen, Tty::Wait wait) {
  if (!tty_.modes_set()) return;
  if (TooSmall()) {
    ShowTooSmall();
    return;
  }
  too_small_shown_ = false;
  if (!renderer_.valid() && !unsent_.empty()) {
    // A full repaint overtakes what the terminal has not taken yet, and
    // with it perhaps the keypad mode.
    unsent_.clear();
    pending_ = caps_[Terminfo::kSmkx];
  }
  sent_ = true;
  std::string out = std::move(unsent_) + std::exchange(pending_, {}) + renderer_.Frame(screen);
  // What the terminal does not take now goes first the next time; the
  // renderer counts it as shown already.
  unsent_ = out.substr(tty_.Send(out, wait, signals_));
  if (tty_.TakeLost()) renderer_.Invalidate();
}

}  // namespace brackwen
