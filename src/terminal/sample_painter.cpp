// The sample's bytes for a terminal, built cell by cell as the renderer
// builds a frame.
#include "terminal/sample_painter.h"

#include <algorithm>
#include <iterator>
#include <optional>

namespace brackwen {
namespace {

// The frame in code page 437's double lines, and what stands in for each
// where the locale lacks them.
constexpr unsigned char kFrame[] = {0xc9, 0xcd, 0xbb, 0xba, 0xc8, 0xbc};
constexpr char kFrameAscii[] = "+-+|++";

struct Colours {
  int fore;
  int back;
  bool operator==(const Colours&) const = default;
};

// Builds the sample's bytes, sending an attribute only where it changes,
// as the renderer does: a new background alone is one setab.
class Painter {
 public:
  Painter(const Terminfo& caps, const Charset& charset) : caps_(caps), charset_(charset) {
    // The frame is drawn whole in one kind: the double lines where the
    // locale has them all, else + - |. In the C locale no encoding is
    // known, and a raw 0xc9 would show as whatever the terminal makes of it.
    ascii_frame_ = charset_.KnowsNoEncoding();
    for (const unsigned char part : kFrame) ascii_frame_ = ascii_frame_ || !charset_.Character(part);
  }

  void Cell(Colours colours, std::string_view glyph) {
    if (!current_ || !(*current_ == colours)) Set(colours);
    out_ += glyph;
  }
  void EndRow() {
    out_ += caps_[Terminfo::kSgr0];
    out_ += '\n';
    current_.reset();
    bold_ = false;
  }
  // A code page byte as the terminal shows it; a control, or a glyph the
  // locale lacks, as a dot.
  std::string Glyph(unsigned char byte) const {
    if (byte < 0x20 || byte == 0x7f) return ".";
    const auto shown = charset_.Character(byte);
    return shown ? std::string(*shown) : ".";
  }
  // The fill character is a code page glyph, not typed text: in the C
  // locale a byte from 0x80 up has no glyph to show.
  std::string FillGlyph(unsigned char byte) const {
    if (charset_.KnowsNoEncoding() && byte >= 0x80) return ".";
    return Glyph(byte);
  }
  std::string Frame(unsigned char byte) const {
    if (!ascii_frame_) return std::string(*charset_.Character(byte));
    const auto* part = std::find(std::begin(kFrame), std::end(kFrame), byte);
    return std::string(1, kFrameAscii[part - std::begin(kFrame)]);
  }
  // A cell as this terminal shows its part.
  std::string Shown(const SampleCell& cell) const {
    switch (cell.part) {
      case SampleCell::Part::kFrame:
        return Frame(cell.byte);
      case SampleCell::Part::kFill:
        return FillGlyph(cell.byte);
      case SampleCell::Part::kLine:
        return Glyph(cell.byte);
      case SampleCell::Part::kLabel:
        break;
    }
    return std::string(1, static_cast<char>(cell.byte));  // ASCII
  }
  const std::string& out() const { return out_; }

 private:
  // The PC palette to the ANSI order: blue and red trade places.
  static int Ansi(int colour) { return (colour & 2) | ((colour & 1) << 2) | ((colour & 4) >> 2); }

  void Set(Colours colours) {
    const bool sixteen = caps_.colors() >= 16;
    // Light colours are bold on an eight-colour terminal; only sgr0 ends bold.
    const bool bold = colours.fore >= 8 && !sixteen;
    if (bold_ && !bold) {
      out_ += caps_[Terminfo::kSgr0];
      current_.reset();
      bold_ = false;
    }
    if (bold && !bold_) out_ += caps_[Terminfo::kBold];
    bold_ = bold;
    if (!current_ || current_->fore != colours.fore) {
      const int dark = Ansi(colours.fore & 7);
      out_ += caps_.Param(Terminfo::kSetaf, colours.fore >= 8 && sixteen ? 8 + dark : dark);
    }
    // Black is sent as black, never left to the terminal's own background.
    if (!current_ || current_->back != colours.back) out_ += caps_.Param(Terminfo::kSetab, Ansi(colours.back & 7));
    current_ = colours;
  }

  const Terminfo& caps_;
  const Charset& charset_;
  bool ascii_frame_ = false;
  std::string out_;
  std::optional<Colours> current_;  // what the terminal has set, after the row's first cell
  bool bold_ = false;
};

}  // namespace

std::string PaintSample(const Sample& sample, const Terminfo& caps, const Charset& charset) {
  Painter paint(caps, charset);
  for (const auto& row : sample.rows) {
    for (const SampleCell& cell : row) paint.Cell({cell.fore, cell.back}, paint.Shown(cell));
    paint.EndRow();
  }
  return paint.out();
}

}  // namespace brackwen
