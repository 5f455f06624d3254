// The cells of a sample of a record, as every show of it draws them: which
// code page byte in which of the PC's colours, and what each belongs to.
// Here, below every layer that draws or builds one.
#ifndef BRACKWEN_TEXT_SAMPLE_CELLS_H_
#define BRACKWEN_TEXT_SAMPLE_CELLS_H_

#include <algorithm>
#include <cstddef>
#include <vector>

namespace brackwen {

struct SampleCell {
  // What the cell belongs to, for the shows that draw a part their own way
  // (a terminal without the frame's glyphs draws + - |).
  enum class Part { kFrame, kFill, kLine, kLabel };
  Part part = Part::kFill;
  unsigned char byte = ' ';  // code page 437
  int fore = 0;              // the PC palette, 0-15
  int back = 0;
  bool operator==(const SampleCell&) const = default;
};

// Rows of cells from the top left; rows may differ in length.
struct Sample {
  std::vector<std::vector<SampleCell>> rows;
  size_t Width() const {
    size_t width = 0;
    for (const auto& row : rows) width = std::max(width, row.size());
    return width;
  }
};

}  // namespace brackwen

#endif  // BRACKWEN_TEXT_SAMPLE_CELLS_H_
