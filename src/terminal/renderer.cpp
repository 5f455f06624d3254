// Renderer: per row, the cells that differ, erase to end of line where the
// rest is to be blank, and between them the cheapest cursor move the
// terminal offers (a rewrite of the cells between, CR, a short relative
// move, or cup). Past column 80 the cursor's place is taken as unknown,
// since terminals disagree on it.
#include "terminal/renderer.h"

#include <algorithm>
#include <initializer_list>

namespace brackwen {
namespace {

using Cap = Terminfo::Cap;

std::string Shortest(std::initializer_list<std::string> options) {
  return *std::min_element(options.begin(), options.end(),
                           [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
}

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

}  // namespace

std::string Renderer::Frame(const Screen& wanted) {
  std::string out;
  if (!cleared_) {
    out += caps_[Cap::kClear];
    shown_ = Screen();
    cleared_ = true;
    cursor_known_ = true;
    cursor_row_ = 1;
    cursor_column_ = 1;
  }
  for (int row = 1; row <= kRows; ++row) Row(wanted, row, out);
  out += MoveTo(wanted.cursor_row(), std::min(wanted.cursor_column(), kColumns));
  return out;
}

void Renderer::Row(const Screen& wanted, int row, std::string& out) {
  int last_wanted = kColumns;
  while (last_wanted > 0 && wanted.At(row, last_wanted) == ' ') --last_wanted;
  for (int column = 1; column <= kColumns; ++column) {
    if (wanted.At(row, column) == shown_.At(row, column)) continue;
    if (column > last_wanted) {
      // The rest of the row is to be blank: erase it, or write the few
      // blanks if that is shorter.
      int last_shown = kColumns;
      while (shown_.At(row, last_shown) == ' ') --last_shown;
      out += MoveTo(row, column);
      const int blanks = last_shown - column + 1;
      if (!caps_[Cap::kEl].empty() && static_cast<int>(caps_[Cap::kEl].size()) < blanks) {
        out += caps_[Cap::kEl];
        for (int c = column; c <= kColumns; ++c) shown_.Set(row, c, ' ');
      } else {
        out.append(static_cast<size_t>(blanks), ' ');
        for (int c = column; c <= last_shown; ++c) shown_.Set(row, c, ' ');
        cursor_column_ += blanks;
        if (cursor_column_ > kColumns) cursor_known_ = false;
      }
      return;
    }
    out += MoveTo(row, column);
    out += charset_.ToTerminal(wanted.At(row, column));
    shown_.Set(row, column, wanted.At(row, column));
    // Past column 80 terminals disagree on where the cursor is.
    if (++cursor_column_ > kColumns) cursor_known_ = false;
  }
}

// The cells from..to-1 of a row as the terminal already shows them: writing
// them again moves the cursor right without changing anything.
std::string Renderer::Overwrite(int row, int from, int to) const {
  std::string out;
  for (int c = from; c < to; ++c) out += charset_.ToTerminal(shown_.At(row, c));
  return out;
}

std::string Renderer::MoveTo(int row, int column) {
  if (cursor_known_ && cursor_row_ == row && cursor_column_ == column) return {};
  std::string best = caps_.Param(Cap::kCup, row - 1, column - 1);
  if (cursor_known_) {
    std::string vertical;
    const int down = row - cursor_row_;
    if (down > 0) {
      vertical = caps_[Cap::kCud1].empty() ? caps_.Param(Cap::kCud, down)
                                           : Shortest({Repeat(caps_[Cap::kCud1], down), caps_.Param(Cap::kCud, down)});
    } else if (down < 0) {
      vertical = caps_[Cap::kCuu1].empty()
                     ? caps_.Param(Cap::kCuu, -down)
                     : Shortest({Repeat(caps_[Cap::kCuu1], -down), caps_.Param(Cap::kCuu, -down)});
    }
    if (down == 0 || !vertical.empty()) {
      auto forward = [&](int from) {
        const int n = column - from;
        if (n == 0) return std::string();
        std::string option = Overwrite(row, from, column);
        if (!caps_[Cap::kCuf1].empty() && n <= 4) option = Shortest({option, Repeat(caps_[Cap::kCuf1], n)});
        if (!caps_[Cap::kCuf].empty()) option = Shortest({option, caps_.Param(Cap::kCuf, n)});
        return option;
      };
      std::string horizontal = caps_[Cap::kCr] + forward(1);
      if (column > cursor_column_) {
        horizontal = Shortest({horizontal, forward(cursor_column_)});
      } else if (column < cursor_column_) {
        const int n = cursor_column_ - column;
        if (!caps_[Cap::kCub1].empty()) horizontal = Shortest({horizontal, Repeat(caps_[Cap::kCub1], n)});
        if (!caps_[Cap::kCub].empty()) horizontal = Shortest({horizontal, caps_.Param(Cap::kCub, n)});
      } else {
        horizontal.clear();
      }
      best = Shortest({best, vertical + horizontal});
    }
  }
  cursor_known_ = true;
  cursor_row_ = row;
  cursor_column_ = column;
  return best;
}

}  // namespace brackwen
