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
#include "forms/record_sample.h"
#include "forms/sample_svg.h"
#include "modes/entry_points.h"
#include "modes/pc_font_file.h"
#include "modes/record_input.h"
#include "modes/stored_record.h"
#include "terminal/sample_painter.h"
#include "terminal/terminfo.h"

namespace brackwen {

std::string DrawPreview(const ConfigRecord& record, const Terminfo& caps, const Charset& charset) {
  return PaintSample(RecordSample(record), caps, charset);
}

namespace {

// The record, when every number is in range; else each fault named and
// the exit status for it.
Result<ConfigRecord, int> ReadSampled(const std::string& record_path) {
  const Result<WholeRecord, NoRecord> read = ReadWholeRecord(record_path);
  if (!read.ok()) return Fail(read.fault().error);
  const auto problems = RecordProblems(read->record);
  if (problems.empty()) return read->record;
  for (const std::string& problem : problems) Fail(record_path + ": " + problem);
  return 1;
}

// --preview --svg: the same sample as a picture, for any output; no
// terminal and no locale needed, but the PC's font.
int PictureMode(const CommandLine& line) {
  const Result<ConfigRecord, int> record = ReadSampled(line.Record());
  if (!record.ok()) return record.fault();
  const Result<PcFont> font = ReadPcFont(PcFontPath());
  if (!font.ok()) return Fail(font.error());
  const std::string out = SampleSvg(RecordSample(*record), *font, line.Record());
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
  const Result<ConfigRecord, int> record = ReadSampled(record_path);
  if (!record.ok()) return record.fault();
  const std::string out = DrawPreview(*record, *caps, Charset::FromLocale());
  std::fwrite(out.data(), 1, out.size(), stdout);
  return Flushed(0);
}

}  // namespace brackwen
