// --preview: the record drawn below the cursor in its real colours, through
// the terminal's own strings: a framed box in the box colours, the fill
// character over the area inside it in the fill colours, the four lines
// centred on it in the display colours, and each colour field named in its
// colour. It sets no terminal mode and reads no key.
#include "modes/preview.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "forms/field_values.h"
#include "modes/entry_points.h"
#include "modes/record_input.h"
#include "modes/stored_record.h"
#include "terminal/terminfo.h"
#include "text/center_text.h"

namespace brackwen {
namespace {

constexpr size_t kFillWidth = 46;  // the 40 characters of a line and three of fill each side
constexpr int kFillRows = 6;       // the four lines and one row of fill above and below
// The frame in code page 437's double lines, where the locale has them.
constexpr unsigned char kFrame[] = {0xc9, 0xcd, 0xbb, 0xba, 0xc8, 0xbc};
constexpr char kFrameAscii[] = "+-+|++";
constexpr int kWhite = 15;
constexpr int kGrey = 7;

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
  std::string Frame(int part) const {
    if (ascii_frame_) return std::string(1, kFrameAscii[part]);
    return std::string(*charset_.Character(kFrame[part]));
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

std::string DrawPreview(const ConfigRecord& record, const Terminfo& caps, const Charset& charset) {
  Painter paint(caps, charset);
  const Colours box{record.BoxFore, record.BoxBack};
  const Colours fill{record.FillFore, record.FillBack};
  const Colours display{record.DisplayFore, record.DisplayBack};
  const std::string fill_glyph = paint.FillGlyph(static_cast<unsigned char>(record.FillChar));
  auto frame_row = [&](int left, int middle, int right) {
    paint.Cell(box, paint.Frame(left));
    for (size_t column = 0; column < kFillWidth; ++column) paint.Cell(box, paint.Frame(middle));
    paint.Cell(box, paint.Frame(right));
    paint.EndRow();
  };
  const RecordLine* lines[] = {&record.Line1, &record.Line2, &record.Line3, &record.Line4};
  frame_row(0, 1, 2);
  for (int row = 0; row < kFillRows; ++row) {
    paint.Cell(box, paint.Frame(3));
    // The line centred on the fill: its cells from the first to the last
    // that is not blank are text, the rest fill.
    std::string centred(kFillWidth, ' ');
    if (row >= 1 && row <= 4) {
      const RecordLine& line = *lines[row - 1];
      centred = CenterText(std::string_view(line.data(), line.size()), kFillWidth);
    }
    const size_t first = centred.find_first_not_of(' ');
    const size_t last = centred.find_last_not_of(' ');
    for (size_t column = 0; column < kFillWidth; ++column) {
      if (first != std::string::npos && column >= first && column <= last) {
        paint.Cell(display, paint.Glyph(static_cast<unsigned char>(centred[column])));
      } else {
        paint.Cell(fill, fill_glyph);
      }
    }
    paint.Cell(box, paint.Frame(3));
    paint.EndRow();
  }
  frame_row(4, 1, 5);
  // Each colour field in its colour: a foreground on black (on grey where
  // it is itself dark grey or black), a background under white or black.
  for (const RecordField& field : kRecordFields) {
    if (!field.number || field.number == &ConfigRecord::FillChar) continue;
    const int colour = record.*field.number;
    const bool fore = field.name.ends_with("Fore");
    const Colours colours =
        fore ? Colours{colour, colour == 0 || colour == 8 ? kGrey : 0} : Colours{colour == kGrey ? 0 : kWhite, colour};
    char text[64];
    std::snprintf(text, sizeof text, "%-11.*s %2d %.*s", static_cast<int>(field.name.size()), field.name.data(), colour,
                  static_cast<int>(kColourNames[static_cast<size_t>(colour)].size()),
                  kColourNames[static_cast<size_t>(colour)].data());
    paint.Cell(colours, text);
    paint.EndRow();
  }
  return paint.out();
}

int PreviewMode(const CommandLine& line) {
  if (const EndNow end = OperandsBetween(line, 0, 0)) return *end;
  const std::string record_path = line.Record();
  constexpr char kShowInstead[] = "; --show prints the record as text";
  if (!isatty(STDOUT_FILENO)) return Fail(std::string("--preview draws on a terminal") + kShowInstead);
  std::string error;
  const std::optional<Terminfo> caps = Terminfo::Load(nullptr, &error, Terminfo::Need::kAsItIs);
  if (!caps || caps->colors() < 8 || (*caps)[Terminfo::kSetaf].empty() || (*caps)[Terminfo::kSetab].empty()) {
    const char* term = std::getenv("TERM");
    return Fail(std::string("terminal type '") + (term ? term : "") + "' shows no colours" + kShowInstead);
  }
  ConfigRecord record;
  if (ReadWholeRecord(record_path, &record, &error) != RecordRead::kRead) return Fail(error);
  const auto problems = RecordProblems(record);
  if (!problems.empty()) {
    for (const std::string& problem : problems) Fail(record_path + ": " + problem);
    return 1;
  }
  const std::string out = DrawPreview(record, *caps, Charset::FromLocale());
  std::fwrite(out.data(), 1, out.size(), stdout);
  return Flushed(0);
}

}  // namespace brackwen
