// LineView: rows compared with what the stream has shown, after the scrolls
// of the window are applied to it, and the echoed entry counted as shown.
#include "console/line_view.h"

#include <algorithm>

namespace brackwen {

std::string LineView::Text(const Screen& screen, int row, int from, int up_to) const {
  const int last = std::min(up_to, kColumns);
  std::string out;
  for (int column = from; column <= last; ++column) out += charset_.ToTerminal(screen.At(row, column));
  return out;
}

// The length of a row without its trailing blanks.
static int Length(const Screen& screen, int row) {
  int length = kColumns;
  while (length > 0 && screen.At(row, length) == ' ') --length;
  return length;
}

std::string LineView::TypedAhead(const Screen& wanted) {
  const int row = wanted.cursor_row();
  if (row != cursor_row_) return {};
  const int from = static_cast<int>(prompt_.size()) + 1;
  return Text(wanted, row, from, Length(wanted, row)) + "\n";
}

std::string LineView::Update(const Screen& wanted, Prompt prompt, Moment moment) {
  const bool final = moment == Moment::kEnd;
  // What scrolled on the screen has scrolled on the stream too.
  const int scrolled = wanted.scrolls() - scrolls_;
  scrolls_ = wanted.scrolls();
  if (scrolled > 0) {
    shown_.ScrollUp(wanted.window_top(), wanted.window_bottom(), scrolled);
    cursor_row_ -= scrolled;
  }
  // The entry at the last prompt was echoed by the terminal as it was
  // typed: that row shows it, unless the row holds something else by now.
  if (cursor_row_ >= 1 && wanted.Row(cursor_row_).starts_with(prompt_)) {
    for (int column = 1; column <= kColumns; ++column) {
      shown_.Set(cursor_row_, column, wanted.At(cursor_row_, column));
    }
  }
  std::string out;
  const int row_now = wanted.cursor_row();
  for (int row = 1; row <= kRows; ++row) {
    if (row == row_now && !final) continue;
    if (wanted.Row(row) == shown_.Row(row)) continue;
    const int length = Length(wanted, row);
    if (length == 0) continue;  // a cleared row: a stream has nothing to clear
    out += Text(wanted, row, 1, length) + "\n";
  }
  if (!final && (prompt == Prompt::kAgain || wanted.Row(row_now) != shown_.Row(row_now))) {
    out += Text(wanted, row_now, 1, wanted.cursor_column() - 1);
  }
  shown_ = wanted;
  cursor_row_ = final ? 0 : row_now;
  prompt_ = wanted.Row(row_now).substr(0, static_cast<size_t>(std::min(wanted.cursor_column(), kColumns + 1) - 1));
  return out;
}

}  // namespace brackwen
