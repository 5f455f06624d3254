// What reaches stdout and stderr: a failed write of what is printed is
// reported, and bytes that would act on a terminal never reach it.
#include <gtest/gtest.h>

#include "support/golden_record.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace brackwen::testing {
namespace {

// What an option prints is not lost silently: a full disk is reported.
TEST(ReportTest, AFailedWriteOfWhatIsPrintedIsReported) {
  TempDir dir;
  WriteFile(dir / "brackwen.cnf", GoldenRecord());
  for (const char* option : {"--help", "--version", "--show"}) {
    SCOPED_TRACE(option);
    const Ran run = RunProgram({option}, "", dir.path(), "C.UTF-8", "/dev/full");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "brackwen-config: error writing standard output: No space left on device\n");
  }
}

// Bytes that would act on a terminal never reach stderr as they are.
TEST(ReportTest, MessagesQuoteInputSafely) {
  TempDir dir;
  const struct {
    std::string text;
    const char* err;
  } kCases[] = {
      {"Bo\x1b[2JxFore = 1\n", "standard input:1: unknown field 'Bo\\x1b[2JxFore'"},
      {"Bo\xc2\x9b"
       "2JxFore = 1\n",
       "standard input:1: unknown field 'Bo\\xc2\\x9b2JxFore'"},
      {"BoxFore = 1\rx\n", "standard input:1: BoxFore: '1\\x0dx' is not a whole number"},
      {"BoxFore = \x7f\n", "standard input:1: BoxFore: '\\x7f' is not a whole number"},
      // A NUL anywhere: not text, said where it is.
      {"# " + std::string(200, '-') + "\n" + std::string("Bo\0x = 1\n", 9),
       "standard input: not text (a NUL byte at offset 205)"},
      {"Line1 = \"\xff\"\n", "standard input:1: Line1: not valid UTF-8"},
      {"Line1 = \"\x1b[31m\"\n",
       "standard input:1: Line1: '\\x1b' is not a character of code page 437 (a control character is written \\xHH)"},
      {"Box\xe9 = 1\n", "standard input:1: not valid UTF-8"},
      // Format controls that would reorder or hide the rest of the line.
      {"Line1 = \"a\xe2\x80\xae"
       "b\"\n",
       "standard input:1: Line1: '\\xe2\\x80\\xae' is not a character of code page 437 (a control character is "
       "written \\xHH)"},
      {"Bo\xe2\x81\xa6"
       "x = 1\n",
       "standard input:1: unknown field 'Bo\\xe2\\x81\\xa6x'"},
      {"BoxFore = 65536\n", "standard input:1: BoxFore: 65536 is not 0 to 15"},
      {"BoxFore = -32769\n", "standard input:1: BoxFore: -32769 is not 0 to 15"},
      {"FillChar = 4294967297\n", "standard input:1: FillChar: 4294967297 is not 0 to 255"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.err);
    const Ran run = RunProgram({"--load"}, c.text, dir.path());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "brackwen-config: " + std::string(c.err) + "\n");
    for (size_t i = 0; i + 1 < run.err.size(); ++i) {
      const auto byte = static_cast<unsigned char>(run.err[i]);
      EXPECT_FALSE(byte < 0x20 || byte == 0x7f) << "byte " << i;
      if (byte == 0xc2 && i + 1 < run.err.size()) {
        EXPECT_FALSE(static_cast<unsigned char>(run.err[i + 1]) < 0xa0) << "a C1 control at " << i;
      }
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "brackwen.cnf"));
  // A file name with format controls cannot reorder the rest of the line.
  const Ran named = RunProgram({"--show", "-f", "n\xe2\x80\xae\xe2\x81\xa6z"}, "", dir.path());
  EXPECT_EQ(named.err, "brackwen-config: cannot open n\\xe2\\x80\\xae\\xe2\\x81\\xa6z: No such file or directory\n");
}

}  // namespace
}  // namespace brackwen::testing
