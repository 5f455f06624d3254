// --preview in a terminal emulator: the cells of the box, the fill and the
// text carry the colours the record's numbers name, on a 16-colour and an
// 8-colour terminal type; a terminal without colours and a pipe are refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "support/pty_session.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace brackwen::testing {
namespace {

struct Sample {
  int box_fore, box_back, fill_fore, fill_back, fill_char, display_fore, display_back;
  char32_t glyph;  // the fill character as the terminal shows it
};

std::string Text(const Sample& s) {
  return "BoxFore = " + std::to_string(s.box_fore) + "\nBoxBack = " + std::to_string(s.box_back) +
         "\nFillFore = " + std::to_string(s.fill_fore) + "\nFillBack = " + std::to_string(s.fill_back) +
         "\nFillChar = " + std::to_string(s.fill_char) + "\nDisplayFore = " + std::to_string(s.display_fore) +
         "\nDisplayBack = " + std::to_string(s.display_back) +
         "\nLine1 = \"Welcome\"\nLine2 = \"\"\nLine3 = \"to\"\nLine4 = \"Brackwen\"\n";
}

// The design's table of the PC palette in the terminal's order, written
// out rather than computed as the code computes it.
constexpr int kAnsiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};
int Ansi(int pc) { return kAnsiOf[pc & 7]; }

TEST(PreviewTest, CellsCarryTheRecordsColours) {
  const Sample kSamples[] = {
      {1, 0, 9, 0, 177, 14, 1, U'\u2592'},  // the typical path's record
      {15, 7, 8, 4, 219, 0, 6, U'\u2588'}, {12, 1, 2, 2, 176, 7, 3, U'\u2591'}, {0, 5, 13, 3, 32, 10, 2, U' '},
      {11, 6, 3, 5, 0, 4, 4, U'.'},        {9, 4, 6, 6, 255, 8, 5, U'\u00a0'},  {6, 3, 14, 7, 219, 13, 7, U'\u2588'},
  };
  for (const char* term : {"xterm-256color", "xterm"}) {
    const bool sixteen = std::string(term) != "xterm";
    for (const Sample& sample : kSamples) {
      SCOPED_TRACE(std::string(term) + " " + Text(sample));
      TempDir dir;
      ASSERT_EQ(RunProgram({"--load"}, Text(sample), dir.path()).status, 0);
      PtyOptions options;
      options.argv = {BRACKWEN_BINARY, "--preview"};
      options.directory = dir.path().string();
      options.environment = {std::string("TERM=") + term, "LC_ALL=C.UTF-8"};
      PtySession s(options);
      const int status = s.WaitExit();
      ASSERT_TRUE(WIFEXITED(status));
      ASSERT_EQ(WEXITSTATUS(status), 0);
      s.Settle();
      auto expect = [&](int row, int column, int fore, int back, const char* what) {
        SCOPED_TRACE(std::string(what) + " at " + std::to_string(row) + "," + std::to_string(column));
        const Emulator::Cell cell = s.Cell(row, column);
        const bool light = fore >= 8;
        EXPECT_EQ(cell.fore, Ansi(fore) + (light && sixteen ? 8 : 0));
        EXPECT_EQ(cell.bold, light && !sixteen);
        EXPECT_EQ(cell.back, Ansi(back));
      };
      expect(1, 1, sample.box_fore, sample.box_back, "frame corner");
      expect(5, 48, sample.box_fore, sample.box_back, "frame side");
      expect(2, 2, sample.fill_fore, sample.fill_back, "fill");
      EXPECT_EQ(s.Cell(2, 2).character, sample.glyph);
      // "Welcome" centred in the 46 cells of the fill: 19 of fill before it.
      expect(3, 21, sample.display_fore, sample.display_back, "text");
      EXPECT_EQ(s.Cell(3, 21).character, U'W');
      expect(3, 20, sample.fill_fore, sample.fill_back, "fill beside the text");
      expect(4, 21, sample.fill_fore, sample.fill_back, "an empty line is fill");
      EXPECT_EQ(s.Row(9).substr(0, 15),
                "BoxFore     " + std::string(sample.box_fore < 10 ? " " : "") + std::to_string(sample.box_fore) + " ");
      // Reset at the end, the cursor below the sample.
      EXPECT_EQ(s.CursorRow(), 15);
      EXPECT_EQ(s.CursorColumn(), 1);
      EXPECT_NE(s.output().rfind("\x1b(B\x1b[m"), std::string::npos);
    }
  }
}

// The C locale on a UTF-8 terminal, the usual mismatch: the frame is drawn
// with + - | and a fill byte from 0x80 up as '.', so no byte of either is
// sent raw; the lines' own bytes are shown as typed, as the review does.
TEST(PreviewTest, TheCLocaleDrawsInAscii) {
  TempDir dir;
  std::string text = Text({1, 0, 9, 0, 177, 14, 1, U'.'});
  text.replace(text.find("Welcome"), 7, "Caf\\xe9");
  ASSERT_EQ(RunProgram({"--load"}, text, dir.path()).status, 0);
  PtyOptions options;
  options.argv = {BRACKWEN_BINARY, "--preview"};
  options.directory = dir.path().string();
  options.environment = {"TERM=xterm-256color", "LC_ALL=C"};
  PtySession s(options);
  ASSERT_TRUE(WIFEXITED(s.WaitExit()));
  s.Settle();
  EXPECT_EQ(s.Row(1).substr(0, 48), "+" + std::string(46, '-') + "+");
  EXPECT_EQ(s.Row(2).substr(0, 48), "|" + std::string(46, '.') + "|");
  std::string high;
  for (const char c : s.output()) {
    if (static_cast<unsigned char>(c) >= 0x80) high += c;
  }
  EXPECT_EQ(high, "\xe9") << "only the text's own byte";
}

TEST(PreviewTest, NoColoursNoPreview) {
  TempDir dir;
  ASSERT_EQ(RunProgram({"--load"}, Text({1, 0, 9, 0, 177, 14, 1, 0}), dir.path()).status, 0);
  const Ran piped = RunProgram({"--preview"}, "", dir.path());
  EXPECT_EQ(piped.status, 2);
  EXPECT_EQ(piped.err, "brackwen-config: --preview draws on a terminal; --show prints the record as text\n");
  EXPECT_EQ(piped.out, "");
  PtyOptions options;
  options.argv = {BRACKWEN_BINARY, "--preview"};
  options.directory = dir.path().string();
  options.environment = {"TERM=vt100", "LC_ALL=C.UTF-8"};
  PtySession s(options);
  EXPECT_EQ(WEXITSTATUS(s.WaitExit()), 2);
  EXPECT_TRUE(s.WaitForRow(1, "brackwen-config: terminal type 'vt100' shows no colours; --show prints the"));
  EXPECT_EQ(s.output().find("\x1b["), std::string::npos);

  // A number out of range names its field.
  std::string record = ReadFile(dir / "brackwen.cnf");
  record[2] = 9;  // BoxBack
  WriteFile(dir / "brackwen.cnf", record);
  options.environment = {"TERM=xterm", "LC_ALL=C.UTF-8"};
  PtySession out_of_range(options);
  EXPECT_EQ(WEXITSTATUS(out_of_range.WaitExit()), 1);
  EXPECT_TRUE(out_of_range.WaitForRow(1, "brackwen-config: brackwen.cnf: BoxBack is 9, not 0 to 7"))
      << out_of_range.Row(1);
}

// The picture needs no terminal and no locale, and fails as the preview
// does: a number out of range named, exit 1; a failed write said, exit 2;
// and --svg is the preview's alone.
TEST(PreviewTest, ThePictureAnywhere) {
  TempDir dir;
  ASSERT_EQ(RunProgram({"--load"}, Text({1, 0, 9, 0, 177, 14, 1, 0}), dir.path()).status, 0);
  const Ran piped = RunProgram({"--preview", "--svg"}, "", dir.path(), "C");
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out.substr(0, 39), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  EXPECT_NE(piped.out.find("<title>brackwen.cnf</title>"), std::string::npos);
  EXPECT_EQ(RunProgram({"--preview", "--svg"}, "", dir.path(), "C.UTF-8").out, piped.out) << "the locale's own";
  const Ran full =
      RunCommand({"/bin/sh", "-c", "exec \"$0\" --preview --svg > /dev/full", BRACKWEN_BINARY}, "", dir.path());
  EXPECT_EQ(full.status, 2);
  EXPECT_EQ(full.err, "brackwen-config: error writing standard output: No space left on device\n");
  for (const char* mode : {"--show", "--set"}) {
    const Ran misplaced = RunProgram({mode, "--svg"}, "", dir.path());
    EXPECT_EQ(misplaced.status, 2);
    EXPECT_EQ(misplaced.err,
              std::string("brackwen-config: --svg does not go with ") + mode + "\nTry 'brackwen-config --help'.\n");
  }
  std::string record = ReadFile(dir / "brackwen.cnf");
  record[12] = 20;  // DisplayBack
  WriteFile(dir / "brackwen.cnf", record);
  const Ran out_of_range = RunProgram({"--preview", "--svg"}, "", dir.path());
  EXPECT_EQ(out_of_range.status, 1);
  EXPECT_EQ(out_of_range.err, "brackwen-config: brackwen.cnf: DisplayBack is 20, not 0 to 7\n");
  EXPECT_EQ(out_of_range.out, "");
}

// The PC font, as Debian's console-data ships it (gzip, PSF1), unpacked.
std::string PcFontPsf1() {
  const Ran unpacked = RunCommand({"/bin/gzip", "-dc", "/usr/share/consolefonts/default8x16.psf.gz"}, "", ".");
  EXPECT_EQ(unpacked.status, 0) << "console-data is not installed (make test-deps installs it)";
  return unpacked.out;
}

std::string Gzip(const std::string& bytes) { return RunCommand({"/bin/gzip", "-9nc"}, bytes, ".").out; }

std::string Little32(unsigned value) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
  return bytes;
}

// The picture is drawn from the font BRACKWEN_PC_FONT names, PSF1 or PSF2,
// gzip or plain, the same bytes from each; a font it cannot use is
// refused with why, exit 2, and nothing on standard output, whatever the
// file is (none, a FIFO that would hang a read, a gzip that unpacks to a
// megabyte).
TEST(PreviewTest, ThePcFont) {
  TempDir dir;
  ASSERT_EQ(RunProgram({"--load"}, Text({1, 0, 9, 0, 219, 14, 1, 0}), dir.path()).status, 0);
  const Ran standard = RunProgram({"--preview", "--svg"}, "", dir.path());
  ASSERT_EQ(standard.status, 0) << standard.err;
  const std::string psf1 = PcFontPsf1();
  ASSERT_GE(psf1.size(), 4u + 4096u);
  ASSERT_EQ(psf1.substr(0, 4), std::string("\x36\x04\x02\x10", 4)) << "PSF1, 256 glyphs of 16 rows, a Unicode table";
  const std::string psf2 = "\x72\xb5\x4a\x86" + Little32(0) + Little32(32) + Little32(0) + Little32(256) +
                           Little32(16) + Little32(16) + Little32(8) + psf1.substr(4, 4096);
  const struct {
    const char* name;
    std::string bytes;
  } kSame[] = {{"plain.psf", psf1},
               {"psf2.psf", psf2},
               {"psf2.psf.gz", Gzip(psf2)},
               {"two.psf.gz", Gzip(psf1.substr(0, 100)) + Gzip(psf1.substr(100))}};
  for (const auto& font : kSame) {
    SCOPED_TRACE(font.name);
    WriteFile(dir / font.name, font.bytes);
    const Ran drawn = RunProgram({"--preview", "--svg"}, "", dir.path(), "C", nullptr,
                                 {"BRACKWEN_PC_FONT=" + (dir / font.name).string()});
    EXPECT_EQ(drawn.status, 0) << drawn.err;
    EXPECT_EQ(drawn.out, standard.out);
  }

  std::string psf_8x14 = psf1.substr(0, 4 + 256 * 14);
  psf_8x14[3] = 14;
  std::string psf_512 = psf1.substr(0, 4) + psf1.substr(4, 4096) + psf1.substr(4, 4096);
  psf_512[2] = 1;
  const std::string gz = ReadFile("/usr/share/consolefonts/default8x16.psf.gz");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "folder");
  const struct {
    const char* name;
    std::string bytes;  // nothing written for "missing", "fifo" and "folder"
    const char* why;
  } kRefused[] = {
      {"missing", "", "No such file or directory"},
      {"cut.psf.gz", gz.substr(0, gz.size() / 2), "cut short (its gzip stream ends early)"},
      {"cut.psf", psf1.substr(0, 2000), "cut short: 2000 bytes, where its glyphs need 4100"},
      {"8x14.psf", psf_8x14, "its glyphs are 8x14, not 8x16"},
      {"512.psf.gz", Gzip(psf_512), "it has 512 glyphs, not 256"},
      {"mebibyte.psf", psf1 + std::string(1 << 20, '\0'), "larger than 64 KiB"},
      {"mebibyte.psf.gz", Gzip(psf1 + std::string(1 << 20, '\0')), "larger than 64 KiB unpacked"},
      {"garbled.psf.gz", gz.substr(0, 10) + std::string(gz.size() - 10, 'x'),
       "not a valid gzip file (invalid stored block lengths)"},
      {"text.psf", "BoxFore = 1\n", "not a PSF font"},
      {"fifo", "", "not a regular file"},
      {"folder", "", "Is a directory"},
  };
  for (const auto& font : kRefused) {
    SCOPED_TRACE(font.name);
    if (!font.bytes.empty()) WriteFile(dir / font.name, font.bytes);
    const std::string path = (dir / font.name).string();
    const Ran refused = RunProgram({"--preview", "--svg"}, "", dir.path(), "C", nullptr, {"BRACKWEN_PC_FONT=" + path});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "brackwen-config: cannot read the PC font " + path + ": " + font.why + "\n");
    EXPECT_EQ(refused.out, "");
  }
}

}  // namespace
}  // namespace brackwen::testing
