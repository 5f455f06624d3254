// Emulator: libvterm's screen layer, read back cell by cell.
#include "support/emulator.h"

#include "text/utf8.h"

namespace brackwen::testing {

// Runs a libvterm terminal and answers questions about its screen from the state left by the bytes
// written so far. Callers count rows and columns from 1 and libvterm from 0, so At and Row
// subtract one on the way in and the cursor methods add one on the way out.
Emulator::Emulator(int rows, int columns) : vt_(vterm_new(rows, columns)) {
  // Without UTF-8 mode libvterm would take the bytes of a multi-byte character one by one.
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_reset(screen_, 1);
}

Emulator::~Emulator() { vterm_free(vt_); }

void Emulator::Write(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

std::string Emulator::Row(int row) const {
  int rows = 0, columns = 0;
  vterm_get_size(vt_, &rows, &columns);
  std::string out;
  for (int column = 0; column < columns; ++column) {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column}, &cell);
    // A cell with nothing in it holds 0; as a blank it keeps later columns in place.
    AppendUtf8(out, cell.chars[0] == 0 ? ' ' : cell.chars[0]);
  }
  return out;
}

std::vector<std::string> Emulator::Rows() const {
  int rows = 0, columns = 0;
  vterm_get_size(vt_, &rows, &columns);
  std::vector<std::string> out;
  for (int row = 1; row <= rows; ++row) out.push_back(Row(row));
  return out;
}

int Emulator::CursorRow() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

int Emulator::CursorColumn() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

Emulator::Cell Emulator::At(int row, int column) const {
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  auto index = [](const VTermColor& colour) { return VTERM_COLOR_IS_INDEXED(&colour) ? colour.indexed.idx : -1; };
  Cell out;
  out.character = cell.chars[0] == 0 ? U' ' : cell.chars[0];
  // The default flag is tested before the index, since a default colour may itself be stored as a
  // palette entry.
  out.fore = VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) ? -1 : index(cell.fg);
  out.back = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) ? -1 : index(cell.bg);
  out.bold = cell.attrs.bold != 0;
  return out;
}

void Emulator::Resize(int rows, int columns) { vterm_set_size(vt_, rows, columns); }

}  // namespace brackwen::testing
