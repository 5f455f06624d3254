// Emulator: a real terminal emulator (libvterm) with no terminal around it:
// bytes in, rows of text and the cursor out. Shared by the pty tests, the
// renderer's tests, the benchmark and the renderer's fuzzer.
#ifndef BRACKWEN_TESTS_SUPPORT_EMULATOR_H_
#define BRACKWEN_TESTS_SUPPORT_EMULATOR_H_

#include <vterm.h>

#include <string>
#include <string_view>
#include <vector>

namespace brackwen::testing {

class Emulator {
 public:
  Emulator(int rows, int columns);
  ~Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  void Write(std::string_view bytes);
  std::string Row(int row) const;  // 1-based, UTF-8, padded with blanks
  std::vector<std::string> Rows() const;
  // One cell: its character and its colours as palette indices (-1: the
  // terminal's default).
  struct Cell {
    char32_t character;
    int fore;
    int back;
    bool bold;
  };
  Cell At(int row, int column) const;  // 1-based
  int CursorRow() const;               // 1-based
  int CursorColumn() const;            // 1-based
  void Resize(int rows, int columns);

  VTerm* vterm() const { return vt_; }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};

}  // namespace brackwen::testing

#endif  // BRACKWEN_TESTS_SUPPORT_EMULATOR_H_
