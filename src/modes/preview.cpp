// --preview: the record drawn below the cursor in its real colours, through
// the terminal's own strings: a framed box in the box colours, the fill
// character over the area inside it in the fill colours, the four lines
// centred on it in the display colours, and each colour field named in its
// colour. It sets no terminal mode and reads no key.
#include "modes/preview.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "forms/field_values.h"
#include "forms/record_sample.h"
#include "forms/sample_svg.h"
#include "modes/entry_points.h"
#include "modes/record_input.h"
#include "modes/stored_record.h"
#include "terminal/terminfo.h"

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

std::string DrawPreview(const ConfigRecord& record, const Terminfo& caps, const Charset& charset) {
  Painter paint(caps, charset);
  for (const auto& row : RecordSample(record).rows) {
    for (const SampleCell& cell : row) paint.Cell({cell.fore, cell.back}, paint.Shown(cell));
    paint.EndRow();
  }
  return paint.out();
}

namespace {

// The record, when every number is in range; else each fault named and
// the status for it.
EndNow ReadSampled(const std::string& record_path, ConfigRecord* record) {
  const Result<WholeRecord, NoRecord> read = ReadWholeRecord(record_path);
  if (!read.ok()) return Fail(read.fault().error);
  *record = read->record;
  const auto problems = RecordProblems(*record);
  if (problems.empty()) return std::nullopt;
  for (const std::string& problem : problems) Fail(record_path + ": " + problem);
  return 1;
}

// --preview --svg: the same sample as a picture, for any output; no
// terminal and no locale needed.
int PictureMode(const CommandLine& line) {
  ConfigRecord record;
  if (const EndNow end = ReadSampled(line.Record(), &record)) return *end;
  const std::string out = SampleSvg(RecordSample(record), line.Record());
  std::fwrite(out.data(), 1, out.size(), stdout);
  return Flushed(0);
}

}  // namespace

int PreviewMode(const CommandLine& line) {
  if (const EndNow end = OperandsBetween(line, 0, 0)) return *end;
  if (line.Has(kFlagSvg)) return PictureMode(line);
  const std::string record_path = line.Record();
  constexpr char kShowInstead[] = "; --show prints the record as text";
  if (!isatty(STDOUT_FILENO)) return Fail(std::string("--preview draws on a terminal") + kShowInstead);
  const Result<Terminfo> caps = Terminfo::Load(nullptr, Terminfo::Need::kAsItIs);
  if (!caps.ok() || caps->colors() < 8 || (*caps)[Terminfo::kSetaf].empty() || (*caps)[Terminfo::kSetab].empty()) {
    const char* term = std::getenv("TERM");
    return Fail(std::string("terminal type '") + (term ? term : "") + "' shows no colours" + kShowInstead);
  }
  ConfigRecord record;
  if (const EndNow end = ReadSampled(record_path, &record)) return *end;
  const std::string out = DrawPreview(record, *caps, Charset::FromLocale());
  std::fwrite(out.data(), 1, out.size(), stdout);
  return Flushed(0);
}

}  // namespace brackwen
