// --show, --check and --load as a script uses them: the built program with
// pipes for its standard input, output and error, no terminal at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <random>

#include "support/dialogue_text.h"
#include "support/golden_record.h"
#include "support/pty_session.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace brackwen::testing {
namespace {

// The text form of the record that Record() returns: loading the one must give exactly the bytes
// of the other, and many tests below rest on that pairing.
const std::string& kText = kGoldenText;
// Returns a string of its own for each call, so a test can patch single bytes of it. The numbers
// come first, two bytes each with the low byte first, then four lines of 40 bytes: 7 * 2 + 4 * 40
// = 174.
std::string Record() { return GoldenRecord(); }

TEST(CommandsTest, LoadThenShowThenLoadElsewhere) {
  TempDir first, second;
  const Ran load = RunProgram({"--load"}, kText, first.path());
  EXPECT_EQ(load.status, 0) << load.err;
  EXPECT_EQ(load.out + load.err, "");
  EXPECT_EQ(ReadFile(first / "brackwen.cnf"), Record());

  const Ran show = RunProgram({"--show"}, "", first.path());
  EXPECT_EQ(show.status, 0) << show.err;
  // As loaded, with the fill character's glyph as a comment.
  std::string with_glyph = kText;
  // The glyph goes right after the value: 177 is 0xb1, which code page 437 draws as U+2592, the
  // three bytes e2 96 92. Inserting with a length of 0 leaves the rest of the text as it was.
  with_glyph.replace(with_glyph.find("177") + 3, 0, "  # \xe2\x96\x92");
  EXPECT_EQ(show.out, with_glyph);
  const Ran in_c = RunProgram({"--show", "brackwen.cnf"}, "", first.path(), "C");
  // The C locale cannot carry the accented letter, so it appears as an escape with its code page
  // byte, 0x82. That keeps the output loadable, which the loop below checks.
  EXPECT_NE(in_c.out.find("Line1 = \"Welcome to caf\\x82\"\n"), std::string::npos) << in_c.out;

  // Piped into a load in another directory, in either locale: the same file.
  for (const Ran* shown : {&show, &in_c}) {
    // Without this the second pass would find the file of the first and could pass without having
    // written anything.
    std::filesystem::remove(second / "brackwen.cnf");
    const Ran again = RunProgram({"--load", "-"}, shown->out, second.path());
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(ReadFile(second / "brackwen.cnf"), Record());
  }
}

TEST(CommandsTest, LoadIsAllOrNothing) {
  TempDir dir;
  // The tail is 16 bytes long, the number that the last expectation of this test looks for in the
  // output of --show.
  const std::string existing = Record() + "tail of the file";
  WriteFile(dir / "brackwen.cnf", existing);
  std::string bad = kText;
  bad.replace(bad.find("DisplayBack = 1"), 15, "DisplayBack = 9");
  const Ran run = RunProgram({"--load"}, bad, dir.path());
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "brackwen-config: standard input:7: DisplayBack: 9 is not 0 to 7\n");
  // The six fields before the faulty one were fine, yet none of them may reach the file: the whole
  // text is checked before the record is touched.
  EXPECT_EQ(ReadFile(dir / "brackwen.cnf"), existing);

  // The same fault read from a named file: the message must carry that name where it said standard
  // input before.
  WriteFile(dir / "record.txt", bad);
  EXPECT_EQ(RunProgram({"--load", "record.txt"}, "", dir.path()).err,
            "brackwen-config: record.txt:7: DisplayBack: 9 is not 0 to 7\n");

  // A good text over a longer file: the tail and the inode are kept.
  struct stat before, after;
  stat((dir / "brackwen.cnf").c_str(), &before);
  std::string changed = kText;
  changed.replace(changed.find("BoxFore = 1"), 11, "BoxFore = 2");
  EXPECT_EQ(RunProgram({"--load"}, changed, dir.path()).status, 0);
  stat((dir / "brackwen.cnf").c_str(), &after);
  // An equal inode shows that the file was written in place. Writing a new file and renaming it
  // over the old one would give another inode and cut off hard links.
  EXPECT_EQ(before.st_ino, after.st_ino);
  // BoxFore is the first number and its low byte comes first, so going from 1 to 2 changes byte 0
  // alone. Everything after it, tail included, must match the old file.
  EXPECT_EQ(ReadFile(dir / "brackwen.cnf"), "\x02" + existing.substr(1));
  const std::string shown = RunProgram({"--show"}, "", dir.path()).out;
  // The substring runs to the end of the output, so this also requires the remark about the tail
  // to be the last line.
  EXPECT_EQ(shown.substr(shown.find("# 16")), "# 16 more bytes follow the record in brackwen.cnf\n");
}

TEST(CommandsTest, ShowAndCheckOnFilesThatAreNoRecord) {
  TempDir dir;
  WriteFile(dir / "good", Record());
  WriteFile(dir / "short", Record().substr(0, 100));
  std::string out_of_range = Record();
  // Numbers take two bytes each, so the second one starts at offset 2. The value 8 is one more
  // than its limit.
  out_of_range[2] = 8;       // BoxBack
  // FillChar sits at offsets 8 and 9, low byte first: 0xff and 0x01 make 0x01ff, which is 511. A
  // reader that looked at the low byte alone would see a valid 255.
  out_of_range[8] = '\xff';  // FillChar 255 is fine; 0x01ff is not
  out_of_range[9] = '\x01';
  WriteFile(dir / "out-of-range", out_of_range);
  mkdir((dir / "directory").c_str(), 0755);
  // The two modes answer different questions. --check gives 1 when the file was read and found
  // faulty, and 2 when it could not be read. --show gives 2 when it has nothing to print, but
  // prints any full record, even with values out of range.
  const struct {
    const char* file;
    int show_status;
    int check_status;
    const char* check_err;
  } kCases[] = {
      {"good", 0, 0, ""},
      {"short", 2, 1, "brackwen-config: short: 100 bytes, fewer than the 174 of a record\n"},
      {"out-of-range", 0, 1,
       "brackwen-config: out-of-range: BoxBack is 8, not 0 to 7\n"
       "brackwen-config: out-of-range: FillChar is 511, not 0 to 255\n"},
      {"missing", 2, 2, "brackwen-config: cannot open missing: No such file or directory\n"},
      {"directory", 2, 2, "brackwen-config: cannot open directory: Is a directory\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file);
    const Ran show = RunProgram({"--show", c.file}, "", dir.path());
    EXPECT_EQ(show.status, c.show_status) << show.err;
    if (c.show_status != 0) {
      // Output that a script pipes onward must not begin with part of a record when the command
      // then fails.
      EXPECT_EQ(show.out, "") << "nothing on standard output";
      EXPECT_NE(show.err, "");
    }
    const Ran check = RunProgram({"--check", c.file}, "", dir.path());
    EXPECT_EQ(check.status, c.check_status);
    EXPECT_EQ(check.err, c.check_err);
  }
  // The stored number is printed as it is, neither cut to a byte nor clamped to 255, so the user
  // can see and correct it.
  EXPECT_NE(RunProgram({"--show", "out-of-range"}, "", dir.path()).out.find("FillChar = 511\n"), std::string::npos);
}

// What an option prints is not lost silently: a full disk is reported.
TEST(CommandsTest, AFailedWriteOfWhatIsPrintedIsReported) {
  TempDir dir;
  WriteFile(dir / "brackwen.cnf", Record());
  for (const char* option : {"--help", "--version", "--show"}) {
    SCOPED_TRACE(option);
    // Writes to /dev/full fail with ENOSPC, which stands in for a full disk. The text printed is
    // short, so the failure must be noticed even for a small output.
    const Ran run = RunProgram({option}, "", dir.path(), "C.UTF-8", "/dev/full");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "brackwen-config: error writing standard output: No space left on device\n");
  }
}

}  // namespace
}  // namespace brackwen::testing

namespace brackwen::testing {
namespace {

// Every mode on the command line, the way getopt_long reads it: the exit
// status and the first line on stderr.
TEST(CommandLineTest, ModesOptionsAndUsageErrors) {
  // The cases share this directory and run in table order. Those that write all load the golden
  // text, so each record still holds the same bytes for the cases that come after.
  TempDir dir;
  WriteFile(dir / "text", kText);
  WriteFile(dir / "brackwen.cnf", Record());
  WriteFile(dir / "other.cnf", Record());
  // The accepted rows cover the spellings getopt_long allows: a value attached with an equals
  // sign, joined to a short option, or given as the next argument. After a bare double dash, even
  // --show is an ordinary argument and is refused as one.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* first_err;  // "" when nothing is said
  } kCases[] = {
      {{"--show"}, 0, ""},
      {{"--show", "other.cnf"}, 0, ""},
      {{"--show=other.cnf"}, 0, ""},
      {{"-f", "other.cnf", "--show"}, 0, ""},
      {{"-fother.cnf", "--check"}, 0, ""},
      {{"--file=other.cnf", "--check"}, 0, ""},
      {{"--file", "other.cnf", "--get", "BoxFore"}, 0, ""},
      {{"--load=text"}, 0, ""},
      {{"--load", "text", "-f", "new.cnf"}, 0, ""},
      {{"--diff", "text"}, 0, ""},
      {{"--", "--show"}, 2, "brackwen-config: unexpected argument '--show'"},
      {{"-V"}, 0, ""},
      {{"--show", "--load"}, 2, "brackwen-config: unexpected argument '--load': one mode at a time"},
      {{"--line", "--edit"}, 2, "brackwen-config: unexpected argument '--edit': one mode at a time"},
      {{"-f", "other.cnf", "--show", "brackwen.cnf"},
       2,
       "brackwen-config: unexpected argument 'brackwen.cnf': the record is named by -f already"},
      {{"--get"}, 2, "brackwen-config: --get needs at least one field"},
      {{"-f"}, 2, "brackwen-config: option '-f' needs a value"},
      {{"-x"}, 2, "brackwen-config: unexpected argument '-x'"},
      {{"--preview", "x"}, 2, "brackwen-config: unexpected argument 'x'"},
      {{"--load", "-f", "new.cnf"}, 2, "brackwen-config: standard input: empty (no field)"},
      {{}, 2, "brackwen-config: standard input and output must be a terminal; --load writes the record without one"},
  };
  for (const auto& c : kCases) {
    std::string joined;
    for (const std::string& arg : c.args) joined += arg + " ";
    SCOPED_TRACE(joined);
    // Standard input is empty here, which is why --load without a source ends with the message
    // about an empty text.
    const Ran run = RunProgram(c.args, "", dir.path());
    EXPECT_EQ(run.status, c.status) << run.err;
    // With nothing on stderr find returns npos, so substr gives the whole empty string and matches
    // the "" in the table. Otherwise the first line is compared without its line end.
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.first_err);
    // The hint to try --help is required for unexpected arguments; the other errors are checked by
    // their first line alone.
    if (c.status == 2 && std::string(c.first_err).find("unexpected") != std::string::npos) {
      EXPECT_NE(run.err.find("\nTry 'brackwen-config --help'.\n"), std::string::npos);
    }
  }
  // This file was created by the row that loads the text with -f new.cnf. A later row tries to
  // load an empty text into it and fails, so equal bytes also show that the failed load left it
  // alone.
  EXPECT_EQ(ReadFile(dir / "new.cnf"), Record());
  EXPECT_EQ(ReadFile(dir / "brackwen.cnf"), Record());
}

// Provisioning runs --load again and again: an equal text writes nothing,
// so the file, its inode and its time stay as they were.
TEST(CommandLineTest, LoadOfAnEqualTextWritesNothing) {
  TempDir dir;
  ASSERT_EQ(RunProgram({"--load"}, kText, dir.path()).status, 0);
  const std::string path = (dir / "brackwen.cnf").string();
  // The two entries are the access and the modification time. Setting them far back makes a write
  // visible in the time stamp even if it happens within the same clock tick as the first load.
  struct timespec long_ago[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), long_ago, 0), 0);
  struct stat before, after;
  // Taken after the times are set back, so the comparisons below measure the second load and not
  // utimensat.
  stat(path.c_str(), &before);
  const Ran again = RunProgram({"--load"}, kText, dir.path());
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out + again.err, "");
  stat(path.c_str(), &after);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  // A changed one does write, in place.
  std::string changed = kText;
  changed.replace(changed.find("BoxFore = 1"), 11, "BoxFore = 2");
  EXPECT_EQ(RunProgram({"--load"}, changed, dir.path()).status, 0);
  stat(path.c_str(), &after);
  EXPECT_EQ(after.st_ino, before.st_ino);
  // The counterpart to the checks above: the time does move when bytes change, so an unmoved time
  // really means that nothing was written.
  EXPECT_NE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
}

TEST(CommandLineTest, DiffSaysWhatLoadWouldChange) {
  TempDir dir;
  std::string changed = kText;
  changed.replace(changed.find("BoxFore = 1"), 11, "BoxFore = 3");
  // The new value has a quote inside, written with a backslash in the text. The expected output
  // shows it in the same escaped form, so a difference can be copied back into a text.
  changed.replace(changed.find("\"Brackwen\""), 10, "\"Brack\\\"wen\"");
  // The statuses follow diff(1): 0 for no difference, 1 for some, and 2 for an error as in the bad
  // text further down.
  const struct {
    const char* name;
    const std::string* text;
    bool record_exists;
    int status;
    const char* out;
  } kCases[] = {
      {"missing record", &kText, false, 1,
       "BoxFore: (none) -> 1\nBoxBack: (none) -> 0\nFillFore: (none) -> 9\nFillBack: (none) -> 0\n"
       "FillChar: (none) -> 177\nDisplayFore: (none) -> 14\nDisplayBack: (none) -> 1\n"
       "Line1: (none) -> \"Welcome to caf\xc3\xa9\"\nLine2: (none) -> \"Brackwen\"\nLine3: (none) -> \"\"\n"
       "Line4: (none) -> \"Have a nice day\"\n"},
      {"equal", &kText, true, 0, ""},
      {"different", &changed, true, 1, "BoxFore: 1 -> 3\nLine2: \"Brackwen\" -> \"Brack\\\"wen\"\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The directory is shared by the cases, so each one has to begin without the record of the one
    // before.
    std::filesystem::remove(dir / "brackwen.cnf");
    // The four extra bytes are no part of the record: the equal case must still report no
    // difference and status 0.
    if (c.record_exists) WriteFile(dir / "brackwen.cnf", Record() + "tail");
    const Ran run = RunProgram({"--diff"}, *c.text, dir.path());
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(std::filesystem::exists(dir / "brackwen.cnf"), c.record_exists) << "--diff writes nothing";
  }
  // The last case left a record with its tail in place. That gives the check below something to
  // compare after the refused text.
  const Ran bad = RunProgram({"--diff"}, "BoxFore = 99\n", dir.path());
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err, "brackwen-config: standard input:1: BoxFore: 99 is not 0 to 15\n");
  EXPECT_EQ(ReadFile(dir / "brackwen.cnf"), Record() + "tail");
}

// --diff answers for --load: what --load writes over counts as no record,
// and what --load refuses on its way, --diff refuses with the same words.
TEST(CommandLineTest, DiffAgreesWithLoad) {
  // Only root can take on another user's identity to plant the link, so that one case is left out
  // for everybody else.
  const bool root = geteuid() == 0;
  // When err is null, --load is expected to succeed and --diff to list all fields as new.
  // Otherwise both modes must fail with status 2 and exactly this message.
  const struct {
    const char* name;
    std::function<void(const TempDir&)> make;
    std::vector<std::string> record;  // -f, when not brackwen.cnf
    int diff_status;
    const char* err;  // of both, when refused
  } kCases[] = {
      {"a 4-byte record", [](const TempDir& d) { WriteFile(d / "brackwen.cnf", "abcd"); }, {}, 1, nullptr},
      {"a missing directory",
       [](const TempDir&) {},
       {"-f", "gone/deeper/b.cnf"},
       2,
       "brackwen-config: cannot open gone/deeper/b.cnf: directory gone does not exist\n"},
      {"a directory as the record",
       [](const TempDir& d) { std::filesystem::create_directory(d / "brackwen.cnf"); },
       {},
       2,
       "brackwen-config: cannot open brackwen.cnf: Is a directory\n"},
      {"a dangling link",
       [](const TempDir& d) { symlink("nowhere", (d / "brackwen.cnf").c_str()); },
       {},
       2,
       "brackwen-config: cannot open brackwen.cnf: 'brackwen.cnf' is a symbolic link to a missing file\n"},
      {"a link planted by another user",
       [](const TempDir& d) {
         // World-writable with the sticky bit, as /tmp usually is. Without the write permission
         // the other user could not create the link in a directory that root owns.
         chmod(d.path().c_str(), 01777);
         WriteFile(d / "target", Record());
         // The identity is changed in a child because giving up root cannot be undone, and the
         // test itself still needs its rights afterwards.
         const pid_t pid = fork();
         if (pid == 0) {
           // The group has to go first: once setuid has dropped root, the process may no longer
           // change its group. Using _exit ends the child without running the test program's exit
           // handlers or flushing its copied buffers.
           if (setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
           _exit(symlink("target", (d / "brackwen.cnf").c_str()) == 0 ? 0 : 1);
         }
         int status = 0;
         // The link must exist before the program runs, and waiting also reaps the child.
         waitpid(pid, &status, 0);
       },
       {},
       2,
       "brackwen-config: cannot open brackwen.cnf: it is a symbolic link owned by nobody (uid 65534), who is "
       "neither you nor root; not followed (it points to target: give that path with -f if it is meant)\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "a link planted by another user" && !root) continue;
    // A new directory for each case, since the cases leave behind directories, links and changed
    // modes that would disturb one another.
    TempDir dir;
    c.make(dir);
    std::vector<std::string> diff = {"--diff"};
    diff.insert(diff.end(), c.record.begin(), c.record.end());
    // --diff has to run before --load. For the 4-byte record the load succeeds and writes the full
    // record, after which --diff would find nothing to report.
    const Ran diffed = RunProgram(diff, kText, dir.path());
    EXPECT_EQ(diffed.status, c.diff_status) << diffed.err;
    std::vector<std::string> load = {"--load"};
    load.insert(load.end(), c.record.begin(), c.record.end());
    const Ran loaded = RunProgram(load, kText, dir.path());
    if (c.err) {
      EXPECT_EQ(diffed.err, c.err);
      EXPECT_EQ(diffed.out, "");
      EXPECT_EQ(loaded.status, 2);
      EXPECT_EQ(loaded.err, c.err);
    } else {
      // A position of 0 means that the output starts with this line. The old value is (none), so
      // the four bytes were treated as no record at all and not as a short one.
      EXPECT_EQ(diffed.out.find("BoxFore: (none) -> 1\n"), 0u) << diffed.out;
      EXPECT_EQ(loaded.status, 0) << loaded.err;
      EXPECT_EQ(ReadFile(dir / "brackwen.cnf"), Record());
    }
  }
}

// A record that cannot be read is an error of --diff, never "changes".
TEST(CommandLineTest, DiffOfAnUnreadableRecord) {
  TempDir dir;
  // The user switched to below must be able to enter this directory. Otherwise the run would fail
  // on the directory and not on the record.
  chmod(dir.path().c_str(), 0755);
  WriteFile(dir / "brackwen.cnf", Record());
  // Write permission for the owner and nothing else. An ordinary user running the test cannot read
  // the file as its owner, and uid 65534 has no rights to it when root owns it.
  chmod((dir / "brackwen.cnf").c_str(), 0200);
  // As an unprivileged user, whom the permission binds (root it would not),
  // with a copy of the program that user can surely run.
  TempDir bin;
  chmod(bin.path().c_str(), 0755);
  std::filesystem::copy_file(BRACKWEN_BINARY, bin / "brackwen-config");
  std::vector<std::string> command = {(bin / "brackwen-config").string(), "--diff"};
  // Root passes over file permissions, so the command is put behind setpriv. Clearing the
  // supplementary groups keeps any of root's groups from granting access after all. An ordinary
  // user runs the program directly.
  if (geteuid() == 0)
    command.insert(command.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  const Ran run = RunCommand(command, kText, dir.path());
  // Status 1 would tell a script that the record differs, and it might then load over a file that
  // nobody could read.
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "brackwen-config: cannot open brackwen.cnf: Permission denied\n");
}

// Endless and binary sources are refused after a few bytes, never read to
// their end: a NUL, a byte that is not UTF-8, a line too long, or nothing.
TEST(CommandLineTest, EndlessAndBinarySourcesEndAtOnce) {
  TempDir dir;
  // 100 * 1024 line ends come first, so the NUL is at offset 102400, as the message says. It lies
  // far into the file, behind nothing but blank lines, and must still be found and counted from
  // the start of the file.
  WriteFile(dir / "late-nul", std::string(100 * 1024, '\n') + std::string(1, '\0') + "x");
  WriteFile(dir / "empty", "");
  RunCommand({"/bin/sh", "-c", "printf 'BoxFore = 1\\n' | gzip > text.gz"}, "", dir.path());
  // The offset 7 for /bin/sh is the ABI byte of an ELF header, the first zero in it for a 64-bit
  // little-endian program. The remark that the source looks like a record belongs to /dev/zero
  // alone.
  const struct {
    const char* source;
    const char* err;  // nullptr: any message, the source being random
  } kCases[] = {
      {"/dev/zero",
       "brackwen-config: /dev/zero: not text (a NUL byte at offset 0); it looks like a record, which --show prints "
       "as text\n"},
      {"/dev/urandom", nullptr},
      {"late-nul", "brackwen-config: late-nul: not text (a NUL byte at offset 102400)\n"},
      {"text.gz", "brackwen-config: text.gz:1: not valid UTF-8\n"},
      {"/bin/sh", "brackwen-config: /bin/sh: not text (a NUL byte at offset 7)\n"},
      {"empty", "brackwen-config: empty: empty (no field)\n"},
      {"/dev/null", "brackwen-config: /dev/null: empty (no field)\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.source);
    // Both modes read a text by the same rules, so each source must be refused in the same words
    // by either.
    for (const char* mode : {"--load", "--diff"}) {
      const Ran run = RunProgram({mode, c.source, "-f", "out.cnf"}, "", dir.path());
      EXPECT_EQ(run.status, 2);
      if (c.err) {
        EXPECT_EQ(run.err, c.err);
      }
      // For the random source the wording depends on the bytes that come up, so the name of the
      // source is all that can be required of it.
      EXPECT_NE(run.err.find(c.source), std::string::npos) << run.err;
      EXPECT_FALSE(std::filesystem::exists(dir / "out.cnf"));
    }
  }
}

TEST(CommandLineTest, GetAndSet) {
  TempDir dir;
  WriteFile(dir / "brackwen.cnf", Record() + "tail");
  const Ran got = RunProgram({"--get", "FillChar", "Line1", "Line3"}, "", dir.path());
  EXPECT_EQ(got.status, 0);
  // Each value has a line of its own, without name or quotes. Line3 is empty and still gets its
  // line, which is the second of the two line ends at the close.
  EXPECT_EQ(got.out, "177\nWelcome to caf\xc3\xa9\n\n");

  // One field: two bytes change and nothing else; the tail is kept.
  ASSERT_EQ(RunProgram({"--set", "BoxFore=3"}, "", dir.path()).status, 0);
  std::string expected = Record() + "tail";
  // The comparison is with the record as changed here, and this string is also what the refused
  // calls below must leave in the file.
  expected[0] = 3;
  EXPECT_EQ(ReadFile(dir / "brackwen.cnf"), expected);

  // All or nothing: one bad pair, and not even the good one is written.
  const struct {
    std::vector<std::string> pairs;
    const char* err;
  } kBad[] = {
      {{"BoxFore=4", "BoxBack=8"}, "brackwen-config: BoxBack: 8 is not 0 to 7\n"},
      {{"BoxFore=4", "Boxback=1"}, "brackwen-config: unknown field 'Boxback' (did you mean BoxBack?)\n"},
      {{"BoxFore=4", "Line1=" + std::string(41, 'x')}, "brackwen-config: Line1: more than 40 characters\n"},
      {{"BoxFore=4", "Line1"}, "brackwen-config: expected NAME=VALUE, not 'Line1'\n"},
      {{"BoxFore=4", "FillChar=1x"}, "brackwen-config: FillChar: '1x' is not a whole number\n"},
      {{"BoxFore=3", "BoxFore=4"}, "brackwen-config: --set: BoxFore given twice\n"},
  };
  for (const auto& c : kBad) {
    SCOPED_TRACE(c.err);
    // Exactly two pairs are passed, so a new row needs two as well.
    const Ran run = RunProgram({"--set", c.pairs[0], c.pairs[1]}, "", dir.path());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(ReadFile(dir / "brackwen.cnf"), expected);
  }
  // Quotes optional, blanks kept, escapes as --show writes them.
  ASSERT_EQ(
      RunProgram({"--set", "Line2=\"a \\\"b\\\"\"", "Line3=  two  blanks", "Line4=caf\\x82"}, "", dir.path()).status,
      0);
  // The quotes around Line2 are gone but the quotes within it keep their backslashes, and the
  // blanks before and between the words of Line3 survive. Line4 was given as an escape and comes
  // out as the letter itself in a UTF-8 locale.
  EXPECT_EQ(RunProgram({"--get", "Line2", "Line3", "Line4"}, "", dir.path()).out,
            "a \\\"b\\\"\n  two  blanks\ncaf\xc3\xa9\n");

  // Changing one field needs a record to take the others from. With no file there, the ten fields
  // that are not given are listed, and no partial record is created.
  const Ran none = RunProgram({"--set", "BoxFore=1", "-f", "missing.cnf"}, "", dir.path());
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.err,
            "brackwen-config: missing.cnf: no record yet; a new one needs all eleven fields (missing BoxBack, "
            "FillFore, FillBack, FillChar, DisplayFore, DisplayBack, Line1, Line2, Line3, Line4)\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.cnf"));
}

// For random records and fields, --set NAME="$(--get NAME)" gives back the
// same bytes, in a UTF-8 and a C locale, as a shell would pass them.
TEST(CommandLineTest, SetOfWhatGetPrintsChangesNothing) {
  TempDir dir;
  // The fixed seed gives the same sequence on each run, so a failure can be repeated.
  std::mt19937 random(11);
  const char* const kNames[] = {"BoxFore",     "BoxBack", "FillFore", "FillBack", "FillChar", "DisplayFore",
                                "DisplayBack", "Line1",   "Line2",    "Line3",    "Line4"};
  for (int i = 0; i < 24; ++i) {
    std::string bytes;
    // The highest value of each number, in the order the record stores them. The random values
    // must stay within these limits, as --set and --load refuse any others.
    const int highs[] = {15, 7, 15, 7, 255, 15, 7};
    for (int high : highs) {
      // The remainder by high + 1 includes the limit itself: for 7 the values run from 0 to 7.
      const int value = static_cast<int>(random() % static_cast<unsigned>(high + 1));
      // Low byte first, as the record stores it. No value here exceeds 255, so the second byte
      // always comes out as 0.
      bytes += static_cast<char>(value & 0xff);
      bytes += static_cast<char>(value >> 8);
    }
    for (int line = 0; line < 4; ++line) {
      // Lengths run from 0 to 40, so both an empty and a completely filled line can come up. The
      // characters are drawn from all 256 byte values, including controls, quotes and backslashes
      // that have to be escaped on the way out.
      std::string text(random() % 41, ' ');
      for (char& c : text) c = static_cast<char>(random() % 256);
      bytes += Padded(text, 40);
    }
    WriteFile(dir / "brackwen.cnf", bytes);
    const char* name = kNames[random() % 11];
    // Even rounds use UTF-8 and odd ones the C locale, where letters outside ASCII have to travel
    // as escapes.
    const char* locale = i % 2 ? "C" : "C.UTF-8";
    SCOPED_TRACE(std::string(name) + " in " + locale);
    std::string value = RunProgram({"--get", name}, "", dir.path(), locale).out;
    // Even an empty text prints its line end, so there is always a character for pop_back to
    // remove.
    ASSERT_FALSE(value.empty());
    value.pop_back();  // $(...) drops the line end
    const Ran set = RunProgram({"--set", std::string(name) + "=" + value}, "", dir.path(), locale);
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(ReadFile(dir / "brackwen.cnf"), bytes);
    // The JSON form gives back the same bytes, in any locale, and agrees
    // with the text form: the text of --show loads to the same record.
    const Ran json = RunProgram({"--show", "--json"}, "", dir.path(), locale);
    ASSERT_EQ(json.status, 0) << json.err;
    ASSERT_EQ(RunProgram({"--load", "--json", "-f", "from-json.cnf"}, json.out, dir.path(), locale).status, 0);
    EXPECT_EQ(ReadFile(dir / "from-json.cnf"), bytes);
    const Ran text = RunProgram({"--show"}, "", dir.path(), locale);
    // Status 0 of --diff means equal. The file was made from the JSON form, so this call compares
    // JSON with itself, and the next compares the text form with it.
    EXPECT_EQ(RunProgram({"--diff", "--json", "-f", "from-json.cnf"}, json.out, dir.path(), locale).status, 0);
    EXPECT_EQ(RunProgram({"--diff", "-f", "from-json.cnf"}, text.out, dir.path(), locale).status, 0)
        << "the two forms name the same record";
  }
}

// The ranges as the record's format states them, through --load.
TEST(CommandLineTest, LoadChecksEveryRangeAsTheFormatStatesIt) {
  TempDir dir;
  for (const auto& r : kFieldRanges) {
    SCOPED_TRACE(r.name);
    // The name is searched together with the blanks and equals sign after it, and the piece up to
    // the line end is what gets replaced, so the other fields keep their valid values.
    const size_t line_start = kText.find(std::string(r.name) + " = ");
    const size_t line_end = kText.find('\n', line_start);
    const int line =
        static_cast<int>(std::count(kText.begin(), kText.begin() + static_cast<long>(line_start), '\n')) + 1;
    // Both limits and the values just outside them. For a range of 0 to 7 that is -1, 0, 7 and 8,
    // which catches a check that is off by one at either end.
    for (int value : {r.low - 1, r.low, r.high, r.high + 1}) {
      // Starts from the good text each time, so the value being tried is the single possible
      // fault.
      std::string text = kText;
      text.replace(line_start, line_end - line_start, std::string(r.name) + " = " + std::to_string(value));
      const Ran run = RunProgram({"--load", "-f", "out.cnf"}, text, dir.path());
      if (value >= r.low && value <= r.high) {
        EXPECT_EQ(run.status, 0) << run.err;
      } else {
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "brackwen-config: standard input:" + std::to_string(line) + ": " + r.name + ": " +
                               std::to_string(value) + " is not " + std::to_string(r.low) + " to " +
                               std::to_string(r.high) + "\n");
      }
    }
  }
}

// Bytes that would act on a terminal never reach stderr as they are.
TEST(CommandLineTest, MessagesQuoteInputSafely) {
  TempDir dir;
  // Some literals are split in two because a hex escape in C++ takes all hex digits that follow:
  // without the split, \x9b and the 2 after it would be read as one number. The literal with a NUL
  // is given its length, 9, as it would otherwise end at the NUL. That NUL is at 2 + 200 + 1 + 2 =
  // 205. The last row is 2^32 + 1, which would pass as 1 if it were cut to 32 bits.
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
    // The loop stops one byte short of the end, because the final line end is the one control
    // character a message may hold.
    for (size_t i = 0; i + 1 < run.err.size(); ++i) {
      const auto byte = static_cast<unsigned char>(run.err[i]);
      EXPECT_FALSE(byte < 0x20 || byte == 0x7f) << "byte " << i;
      // In UTF-8 the C1 controls U+0080 to U+009F are 0xc2 followed by 0x80 to 0x9f, and some
      // terminals act on them as on an escape sequence. From 0xa0 on the characters are ordinary
      // ones.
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

// The text may come from anything that can be read, not only a file.
TEST(CommandLineTest, LoadReadsTextFromAnySource) {
  TempDir dir;
  WriteFile(dir / "text", kText);
  mkfifo((dir / "fifo").c_str(), 0600);
  // The argument after the script becomes $0 in bash, which is how the path of the program gets in
  // without any quoting. Bash is needed for the process substitution, which plain sh does not
  // promise. The writer to the FIFO runs in the background, since opening a FIFO waits for the
  // other end.
  const struct {
    const char* name;
    std::vector<std::string> command;
  } kCases[] = {
      {"a FIFO", {"/bin/bash", "-c", "cat text > fifo & exec \"$0\" --load fifo -f out.cnf", BRACKWEN_BINARY}},
      {"a pipe", {"/bin/bash", "-c", "cat text | \"$0\" --load - -f out.cnf", BRACKWEN_BINARY}},
      {"/dev/stdin", {"/bin/bash", "-c", "\"$0\" --load /dev/stdin -f out.cnf < text", BRACKWEN_BINARY}},
      {"a process substitution", {"/bin/bash", "-c", "\"$0\" --load <(cat text) -f out.cnf", BRACKWEN_BINARY}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // An equal text writes nothing, so a file left by the case before would hide a load that did
    // no work.
    std::filesystem::remove(dir / "out.cnf");
    const Ran run = RunCommand(c.command, "", dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(dir / "out.cnf"), Record());
  }
  // The wording tells the two files apart: a source of text gives "cannot read", while the record
  // gives "cannot open".
  const Ran directory = RunProgram({"--load", "."}, "", dir.path());
  EXPECT_EQ(directory.err, "brackwen-config: cannot read .: Is a directory\n");
  const Ran missing = RunProgram({"--load", "nothing"}, "", dir.path());
  EXPECT_EQ(missing.err, "brackwen-config: cannot read nothing: No such file or directory\n");

  // Any number of comment lines; one line too long is named.
  std::string commented;
  // 20000 times 13 bytes is 260000 bytes of comments and blank lines. A text has no limit on its
  // total size that this would reach, only one on the length of a line.
  for (int i = 0; i < 20000; ++i) commented += "# a comment\n\n";
  EXPECT_EQ(RunProgram({"--load", "-f", "out.cnf"}, commented + kText, dir.path()).status, 0);
  const Ran overlong =
      RunProgram({"--load", "-f", "out.cnf"}, "\n# " + std::string(5000, 'x') + "\n" + kText, dir.path());
  EXPECT_EQ(overlong.status, 2);
  EXPECT_EQ(overlong.err, "brackwen-config: standard input:2: a line longer than 4096 bytes\n");
}

// The JSON form: --show --json then --load --json gives back the bytes,
// --get and --diff speak it, and every faulty object is refused with its
// key named and nothing written.
TEST(CommandLineTest, JsonInAndOut) {
  TempDir dir;
  WriteFile(dir / "brackwen.cnf", Record() + "tail");
  const Ran shown = RunProgram({"--show", "--json"}, "", dir.path(), "C");
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.out,
            "{\"BoxFore\": 1, \"BoxBack\": 0, \"FillFore\": 9, \"FillBack\": 0, \"FillChar\": 177, "
            "\"DisplayFore\": 14, \"DisplayBack\": 1, \"Line1\": \"Welcome to caf\xc3\xa9\", \"Line2\": \"Brackwen\", "
            "\"Line3\": \"\", \"Line4\": \"Have a nice day\"}\n")
      << "UTF-8 even in the C locale; no tail";
  ASSERT_EQ(RunProgram({"--load", "--json", "-f", "copy.cnf"}, shown.out, dir.path()).status, 0);
  EXPECT_EQ(ReadFile(dir / "copy.cnf"), Record());
  // The fields come out in the order of the record, BoxFore first, although Line2 was asked for
  // first.
  EXPECT_EQ(RunProgram({"--get", "--json", "Line2", "BoxFore"}, "", dir.path()).out,
            "{\"BoxFore\": 1, \"Line2\": \"Brackwen\"}\n");
  std::string changed = shown.out;
  changed.replace(changed.find("\"BoxFore\": 1"), 12, "\"BoxFore\": 3");
  // new.cnf does not exist, so the state before is null and the object given is repeated whole as
  // the state after.
  const Ran diff = RunProgram({"--diff", "--json", "-f", "new.cnf"}, changed, dir.path());
  EXPECT_EQ(diff.status, 1);
  EXPECT_EQ(diff.out,
            "{\"changed\": true, \"before\": null, \"after\": " + changed.substr(0, changed.size() - 1) + "}\n");
  // The first 19 characters are compared, which is as far as the blank after "false,".
  EXPECT_EQ(RunProgram({"--diff", "--json"}, shown.out, dir.path()).out.substr(0, 19), "{\"changed\": false, ");

  // Cutting off the closing brace lets a row add one more member to a complete object and close it
  // again, so the added member is the only fault in it.
  const std::string good = shown.out.substr(0, shown.out.size() - 2);  // without "}\n"
  // Where offsets count: in the row with "} x" the brace is at good.size(), the blank one further
  // and the stray x two further. The rows of 10000 brackets require deep nesting to be refused
  // with a plain message, and the value to be shortened to [...] when it is quoted.
  const struct {
    std::string json;
    std::string err;
  } kFaulty[] = {
      {good + ", \"Colour\": 1}", "Colour: not a field of the record"},
      {good + ", \"Boxfore\": 1}", "Boxfore: not a field of the record (did you mean BoxFore?)"},
      {good + ", \"BoxFore\": 1}", "BoxFore: given twice"},
      {"{\"BoxFore\": 1, \"Line4\": \"\"}",
       "missing BoxBack, FillFore, FillBack, FillChar, DisplayFore, DisplayBack, Line1, Line2, Line3"},
      {"{\"BoxFore\": \"3\"}", "BoxFore: '\"3\"' is not a whole number"},
      {"{\"BoxFore\": 1.5}", "BoxFore: '1.5' is not a whole number"},
      {"{\"BoxFore\": 3.0}", "BoxFore: '3.0' is not a whole number"},
      {"{\"BoxFore\": 1e2}", "BoxFore: '1e2' is not a whole number"},
      {"{\"BoxFore\": true}", "BoxFore: 'true' is not a whole number"},
      {"{\"BoxFore\": 16}", "BoxFore: 16 is not 0 to 15"},
      {"{\"FillChar\": 99999999999999999999}", "FillChar: 99999999999999999999 is not 0 to 255"},
      {"{\"Line1\": \"" + std::string(41, 'x') + "\"}", "Line1: more than 40 characters"},
      {"{\"Line1\": \"\\u20ac\"}", "Line1: '\xe2\x82\xac' is not a character of code page 437"},
      // A C1 control is no character of the code page, nor its byte's number.
      {"{\"Line1\": \"\\u0085\"}", "Line1: '\\xc2\\x85' is not a character of code page 437"},
      {"{\"Line1\": 3}", "Line1: '3' is not a text (a text is a JSON string)"},
      {"[1, 2]", "not a JSON object (a record is one object of its fields)"},
      {good + "} x", "not JSON (at offset " + std::to_string(good.size() + 2) + ")"},
      {std::string(10000, '[') + std::string(10000, ']'), "not a JSON object (a record is one object of its fields)"},
      {"{\"BoxFore\": " + std::string(10000, '[') + std::string(10000, ']') + "}",
       "BoxFore: '[...]' is not a whole number"},
      {std::string(1 << 20, ' '), "too long (over 65536 bytes)"},
      {"{}", "empty (no field)"},
      {"", "empty (no field)"},
  };
  for (const auto& c : kFaulty) {
    // Some inputs are thousands of bytes long and one is a megabyte, so the trace shows just their
    // beginning.
    SCOPED_TRACE(c.json.substr(0, 80));
    for (const char* mode : {"--load", "--diff"}) {
      const Ran run = RunProgram({mode, "--json", "-f", "faulty.cnf"}, c.json, dir.path());
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.err, "brackwen-config: standard input: " + c.err + "\n");
      EXPECT_EQ(run.out, "");
      EXPECT_FALSE(std::filesystem::exists(dir / "faulty.cnf"));
    }
  }
  // A JSON form for the modes that have one, and for no other.
  const Ran edit = RunProgram({"--edit", "--json"}, "", dir.path());
  EXPECT_EQ(edit.status, 2);
  EXPECT_EQ(edit.err, "brackwen-config: --json does not go with --edit\nTry 'brackwen-config --help'.\n");
}

// -v says what a write did, or that nothing changed; --backup keeps the
// old bytes beside the record before a change, and only then.
TEST(CommandLineTest, VerboseAndBackup) {
  TempDir dir;
  WriteFile(dir / "brackwen.cnf", Record() + "tail");
  const Ran changed = RunProgram({"--set", "-v", "--backup", "BoxFore=3"}, "", dir.path());
  ASSERT_EQ(changed.status, 0) << changed.err;
  ASSERT_TRUE(changed.out.starts_with("backup: brackwen.cnf.")) << changed.out;
  // The prefix "backup: " has 8 characters. The name of the copy is what lies between it and the
  // end of the first line.
  const std::string backup = changed.out.substr(8, changed.out.find('\n') - 8);
  EXPECT_TRUE(backup.ends_with("Z~")) << backup;
  // After the line about the copy come the changes, in the same form as --diff prints them.
  EXPECT_EQ(changed.out.substr(changed.out.find('\n') + 1), "BoxFore: 1 -> 3\n");
  EXPECT_EQ(ReadFile(dir / backup), Record() + "tail") << "the old bytes, tail and all";
  // Again within the same second: a fresh name, never the old copy.
  const Ran again = RunProgram({"--set", "-v", "--backup", "BoxFore=4"}, "", dir.path());
  ASSERT_EQ(again.status, 0);
  EXPECT_NE(again.out.substr(0, again.out.find('\n')), "backup: " + backup);
  const Ran reloaded = RunProgram({"--load", "-v", "--backup"}, kText, dir.path());
  // BoxFore was 4 after the second --set and the text has 1. The line end in front of the pattern
  // requires another line, the one about the backup, to precede it.
  EXPECT_NE(reloaded.out.find("\nBoxFore: 4 -> 1\n"), std::string::npos) << reloaded.out;
  const Ran unchanged = RunProgram({"--load", "-v", "--backup"}, kText, dir.path());
  EXPECT_EQ(unchanged.out, "unchanged\n");
  size_t copies = 0;
  // Each copy ends in a tilde, so counting those names gives the backups: one for BoxFore 3, one
  // for 4, and one for the load that went back to 1.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    copies += entry.path().string().ends_with("~");
  EXPECT_EQ(copies, 3u) << "one for each change, none for no change";
  // Beside the name as given, also when that is a trusted link elsewhere.
  std::filesystem::create_directory(dir / "real");
  WriteFile(dir / "real" / "r.cnf", Record());
  // The target is relative to the link's own directory. The link belongs to the user running the
  // test, unlike the planted one in DiffAgreesWithLoad, and is therefore followed.
  std::filesystem::create_symlink("real/r.cnf", dir / "link.cnf");
  const Ran linked = RunProgram({"--set", "-v", "--backup", "-f", "link.cnf", "BoxFore=5"}, "", dir.path());
  ASSERT_TRUE(linked.out.starts_with("backup: link.cnf.")) << linked.out << linked.err;
  EXPECT_EQ(ReadFile(dir / linked.out.substr(8, linked.out.find('\n') - 8)), Record());
  // The write went through the link to its target, while the copy stayed beside the link.
  EXPECT_EQ(ReadFile(dir / "real" / "r.cnf")[0], 5);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "real"), {}), 1) << "nothing beside the target";
  // A write that fails claims nothing on stdout.
  std::filesystem::create_directory(dir / "record-dir");
  // With -v a successful load would print its changes, so an empty stdout shows that they are
  // reported after the write and not before.
  const Ran failed = RunProgram({"--load", "-v", "-f", "record-dir"}, kText, dir.path());
  EXPECT_EQ(failed.status, 2);
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(failed.err, "brackwen-config: cannot open record-dir: Is a directory\n");
}

// Mix-ups of the record and its text are named, with the option meant.
TEST(CommandLineTest, RecordAndTextMixUps) {
  TempDir dir;
  WriteFile(dir / "text", kText);
  WriteFile(dir / "brackwen.cnf", Record());
  // Status 1, as for any file that was read and is no valid record.
  const Ran check = RunProgram({"--check", "text"}, "", dir.path());
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.err, "brackwen-config: text holds a record's text, not a record; --load writes a record from it\n");
  // In the record, byte 0 is the 1 of BoxFore and byte 1 its high half, a zero. That is why a
  // record is recognised as no text at offset 1.
  const Ran load = RunProgram({"--load", "brackwen.cnf", "-f", "x.cnf"}, "", dir.path());
  EXPECT_EQ(load.status, 2);
  EXPECT_EQ(load.err,
            "brackwen-config: brackwen.cnf: not text (a NUL byte at offset 1); it looks like a record, which --show "
            "prints as text\n");
  // A byte-order mark, as some editors save, is no fault.
  EXPECT_EQ(RunProgram({"--load", "-f", "bom.cnf"}, "\xef\xbb\xbf" + kText, dir.path()).status, 0);
  EXPECT_EQ(ReadFile(dir / "bom.cnf"), Record());
}

// A closed pipe or a file size limit ends the program as any filter.
TEST(CommandLineTest, FilterSignals) {
  TempDir dir;
  WriteFile(dir / "brackwen.cnf", Record());
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);  // nobody will read: the first write meets a closed pipe
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    // An ignored signal stays ignored across exec. If the test was started with SIGPIPE ignored,
    // the program would see a write error instead, so the default is put back first.
    signal(SIGPIPE, SIG_DFL);
    // execl takes a variable number of arguments, so the null at the end needs the cast to be
    // passed as a pointer.
    execl(BRACKWEN_BINARY, BRACKWEN_BINARY, "--show", static_cast<char*>(nullptr));
    // Reached only if exec failed. An ordinary exit status cannot be mistaken for the death by
    // signal expected below.
    _exit(127);
  }
  close(fds[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
  // With a file size limit of 0 the first write to the file raises SIGXFSZ, signal 25, and the
  // shell reports 128 + 25 = 153. The echo is not affected because its output goes to a pipe and
  // not to a file.
  const Ran limited =
      RunCommand({"/bin/bash", "-c", "ulimit -f 0; \"$0\" --show > out; echo $?", BRACKWEN_BINARY}, "", dir.path());
  EXPECT_EQ(limited.out, "153\n");
}

}  // namespace
}  // namespace brackwen::testing

namespace brackwen::testing {
namespace {

// --edit with scripted editors: each script is what the user does in the
// editor, run on the text's temporary file as $1.
class EditTest : public ::testing::Test {
 protected:
  // tmp serves as TMPDIR for the edited program and nothing else is put there, so whatever is
  // found in it after a run was left by --edit.
  void SetUp() override {
    std::filesystem::create_directory(dir_ / "tmp");
    WriteFile(dir_ / "brackwen.cnf", Record());
  }
  // Besides returning the variables, this writes the script to editor.sh and makes it executable.
  // There is one such file per test, so a second call replaces the editor of the first.
  std::vector<std::string> Environment(const std::string& script) const {
    WriteFile(dir_ / "editor.sh", script);
    chmod((dir_ / "editor.sh").c_str(), 0700);
    return {"PATH=/usr/bin:/bin", "TMPDIR=" + (dir_ / "tmp").string(), "EDITOR=" + (dir_ / "editor.sh").string()};
  }
  bool TemporaryLeft() const { return !std::filesystem::is_empty(dir_ / "tmp"); }
  // The path that the last line of `err` names as the kept text, or "".
  static std::string KeptText(const std::string& err) {
    // The path is what follows the last occurrence of the marker, without the final line end: "...
    // is kept in /t/a" and a line end gives "/t/a". Output that does not finish with a line end
    // counts as naming no path.
    const std::string marker = "brackwen-config: your text is kept in ";
    const size_t at = err.rfind(marker);
    if (at == std::string::npos || !err.ends_with('\n')) return {};
    return err.substr(at + marker.size(), err.size() - at - marker.size() - 1);
  }

  TempDir dir_;
};

TEST_F(EditTest, EditorsOutcomes) {
  std::string changed = Record();
  changed[0] = 3;
  // A null err means that the message is not compared, and a null left that the record must stay
  // as it was. Where the editor failed after changing the text, the change must not reach the
  // record, but the text must be kept.
  const struct {
    const char* name;
    const char* script;
    int status;
    const char* err;
    const std::string* left;  // the record afterwards
    bool kept = false;        // the user's text is kept, and named last
  } kCases[] = {
      {"unchanged", "#!/bin/sh\ntrue\n", 0, "brackwen-config: no changes made\n", nullptr},
      {"changed", "#!/bin/sh\nsed -i 's/^BoxFore = 1$/BoxFore = 3/' \"$1\"\n", 0, "", &changed},
      {"only a comment added", "#!/bin/sh\necho '# note' >> \"$1\"\n", 0, "", nullptr},
      {"faulty, not asked again without a terminal", "#!/bin/sh\nsed -i 's/^BoxFore = 1$/BoxFore = 16/' \"$1\"\n", 2,
       nullptr, nullptr, true},
      {"editor failed", "#!/bin/sh\nsed -i 's/^BoxFore = 1$/BoxFore = 3/' \"$1\"; exit 3\n", 2,
       "brackwen-config: the editor exited with status 3; nothing written\n", nullptr, true},
      {"editor killed", "#!/bin/sh\nsed -i 's/^BoxFore = 1$/BoxFore = 3/' \"$1\"; kill -KILL $$\n", 2,
       "brackwen-config: the editor was ended by signal 9; nothing written\n", nullptr, true},
      {"swap files of the editor", "#!/bin/sh\necho x > \"$1.swp\"; echo y > \"$(dirname \"$1\")/.x~\"\n", 0,
       "brackwen-config: no changes made\n", nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // An earlier case may have changed the record, and the scripts look for the line "BoxFore = 1"
    // to edit.
    WriteFile(dir_ / "brackwen.cnf", Record());
    const Ran run = RunProgram({"--edit", "-v"}, "", dir_.path(), "C.UTF-8", nullptr, Environment(c.script));
    EXPECT_EQ(run.status, c.status) << run.err;
    // -v: what was written, or unchanged; nothing where nothing could be.
    EXPECT_EQ(run.out, c.status != 0 ? "" : c.left ? "BoxFore: 1 -> 3\n" : "unchanged\n");
    if (c.err) {
      // Just the beginning is compared, because the line naming the kept text follows it and its
      // path differs from run to run.
      EXPECT_EQ(run.err.substr(0, std::string_view(c.err).size()), c.err);
    }
    EXPECT_EQ(ReadFile(dir_ / "brackwen.cnf"), c.left ? *c.left : Record());
    if (c.kept) {
      // Named in the last line, and there: the work is never lost.
      const std::string kept = KeptText(run.err);
      ASSERT_FALSE(kept.empty()) << run.err;
      EXPECT_NE(ReadFile(kept).find("BoxFore = "), std::string::npos);
      // The kept text has been checked and must go, or the next case would take it for a leftover
      // of its own.
      std::filesystem::remove_all(dir_ / "tmp");
      std::filesystem::create_directory(dir_ / "tmp");
    } else {
      EXPECT_FALSE(TemporaryLeft());
    }
  }
  // Run apart from the table because the message starts with the path of the temporary file, which
  // is not known in advance. The search therefore begins at the line number.
  const Ran faulty = RunProgram({"--edit"}, "", dir_.path(), "C.UTF-8", nullptr,
                                Environment("#!/bin/sh\nsed -i 's/^BoxFore = 1$/BoxFore = 16/' \"$1\"\n"));
  EXPECT_NE(faulty.err.find(":1: BoxFore: 16 is not 0 to 15\nbrackwen-config: nothing written\n"), std::string::npos)
      << faulty.err;
}

// A signal to brackwen-config alone while the editor runs: TERM and HUP go
// on to the editor, which is waited for before anything is removed, so its
// late write lands in the private directory and goes with it; INT is the
// editor's, and the edit goes on. No file is left, none written elsewhere.
TEST_F(EditTest, SignalsWhileTheEditorRuns) {
  // The file "ready" appears once the trap is set, so no signal can arrive too early. On a
  // passed-on signal the trap waits 0.2 seconds and then writes late on purpose. The last sed is
  // reached only when the file "go" lets the loop end.
  const std::string editor =
      "#!/bin/sh\n"
      "trap 'sleep 0.2; sed -i \"s/^BoxFore = 1$/BoxFore = 3/\" \"$1\"; touch after; exit 0' TERM HUP PIPE 34\n"
      "touch ready\n"
      "while [ ! -e go ]; do sleep 0.01; done\n"
      "sed -i 's/^BoxFore = 1$/BoxFore = 3/' \"$1\"\n";
  // The shell reports death by a signal as 128 plus its number: TERM is 15 and gives 143, and 34
  // gives 162.
  const struct {
    const char* signal;
    const char* status;  // as the shell reports it
    bool edited;         // the record took the edit
  } kCases[] = {{"TERM", "143", false},
                {"HUP", "129", false},
                {"PIPE", "141", false},
                {"RTMIN", "162", false},  // SIGRTMIN is 34 with glibc
                {"INT", "0", true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.signal);
    WriteFile(dir_ / "brackwen.cnf", Record());
    // A leftover "ready" would let the signal go out before the editor runs, and a leftover "go"
    // would end the editor without waiting for it.
    for (const char* name : {"ready", "go", "after"}) std::filesystem::remove(dir_ / name);
    std::vector<std::string> environment = Environment(editor);
    // The signal goes to the one process in $p and not to its group, so the editor gets it only if
    // the program passes it on. For INT the file "go" is created after the signal, so the edit has
    // to outlive it.
    const std::string script = std::string("\"$0\" --edit < /dev/null & p=$!\n") +
                               "while [ ! -e ready ]; do sleep 0.01; done\n"
                               "kill -" +
                               c.signal + " $p\n" + (c.edited ? "touch go\n" : "") + "wait $p; echo \"status $?\"\n";
    const Ran run =
        RunCommand({"/bin/bash", "-c", script, BRACKWEN_BINARY}, "", dir_.path(), "C.UTF-8", nullptr, environment);
    EXPECT_EQ(run.out, std::string("status ") + c.status + "\n") << run.err;
    std::string expected = Record();
    if (c.edited) expected[0] = 3;
    EXPECT_EQ(ReadFile(dir_ / "brackwen.cnf"), expected);
    // Only the trap creates "after", at its very end. The shell returned from wait when the
    // program ended, so finding the file right away shows that the program waited out the editor's
    // delay.
    EXPECT_EQ(std::filesystem::exists(dir_ / "after"), !c.edited) << "the editor was reaped, not left behind";
    EXPECT_FALSE(TemporaryLeft());
  }
}

TEST_F(EditTest, ARecordChangedMeanwhileIsNotOverwritten) {
  // The editor changes its text and then runs the program itself to set BoxBack, in the same
  // directory. The record therefore changes between the reading and the writing of the outer
  // --edit.
  const std::string script = "#!/bin/sh\nsed -i 's/^BoxFore = 1$/BoxFore = 3/' \"$1\"\n\"" +
                             std::string(BRACKWEN_BINARY) + "\" --set BoxBack=5\n";
  const Ran run = RunProgram({"--edit"}, "", dir_.path(), "C.UTF-8", nullptr, Environment(script));
  EXPECT_EQ(run.status, 2);
  std::string theirs = Record();
  // BoxBack is at offset 2. The inner change must stand and the BoxFore of the refused edit must
  // not be mixed into it.
  theirs[2] = 5;
  EXPECT_EQ(ReadFile(dir_ / "brackwen.cnf"), theirs);
  ASSERT_TRUE(TemporaryLeft());
  // The program makes one directory of its own under TMPDIR, with a name not known here, so it is
  // taken from the listing.
  const std::filesystem::path directory = std::filesystem::directory_iterator(dir_ / "tmp")->path();
  const std::filesystem::path kept = directory / "brackwen.cnf.txt";
  EXPECT_EQ(run.err,
            "brackwen-config: brackwen.cnf changed while it was being edited; nothing written\n"
            "brackwen-config: your text is kept in " +
                kept.string() + "\n");
  EXPECT_NE(ReadFile(kept).find("BoxFore = 3\n"), std::string::npos);
  // Private: nobody else can read the text or plant anything beside it.
  EXPECT_EQ((std::filesystem::status(directory).permissions() & std::filesystem::perms::all),
            std::filesystem::perms::owner_all);
}

TEST_F(EditTest, ANewRecordStartsFromEveryName) {
  std::filesystem::remove(dir_ / "brackwen.cnf");
  // The editor fills in the template as a user would.
  const std::string script =
      "#!/bin/sh\ngrep -q '^FillChar =   # 0 to 255$' \"$1\" || exit 9\n"
      "sed -i -e 's/^BoxFore = .*/BoxFore = 1/' -e 's/^BoxBack = .*/BoxBack = 0/' -e 's/^FillFore = .*/FillFore = 9/' "
      "-e 's/^FillBack = .*/FillBack = 0/' -e 's/^FillChar = .*/FillChar = 177/' "
      "-e 's/^DisplayFore = .*/DisplayFore = 14/' -e 's/^DisplayBack = .*/DisplayBack = 1/' "
      "-e 's/^Line1 = .*/Line1 = \"Welcome to caf\xc3\xa9\"/' -e 's/^Line2 = .*/Line2 = \"Brackwen\"/' "
      "-e 's/^Line4 = .*/Line4 = \"Have a nice day\"/' \"$1\"\n";
  const Ran run = RunProgram({"--edit"}, "", dir_.path(), "C.UTF-8", nullptr, Environment(script));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(dir_ / "brackwen.cnf"), Record());
}

// On a terminal a faulty text is offered again, as visudo does.
TEST_F(EditTest, FaultyThenFixedOnATerminal) {
  // The first run makes the value 16 and leaves a marker beside the script; the second finds the
  // marker and corrects 16 to 4. That second sed matches only if the user's faulty text is offered
  // again and not a new one made from the record.
  const std::vector<std::string> environment = Environment(
      "#!/bin/sh\nif [ -e \"$0.once\" ]; then sed -i 's/^BoxFore = 16$/BoxFore = 4/' \"$1\"; "
      "else touch \"$0.once\"; sed -i 's/^BoxFore = 1$/BoxFore = 16/' \"$1\"; fi\n");
  for (const char* answer : {"y", "n"}) {
    SCOPED_TRACE(answer);
    // Without this the second answer would start with the correcting run, which finds no 16, and
    // the question would never be asked.
    std::filesystem::remove(dir_ / "editor.sh.once");
    WriteFile(dir_ / "brackwen.cnf", Record());
    PtyOptions options;
    options.argv = {BRACKWEN_BINARY, "--edit"};
    options.directory = dir_.path().string();
    options.environment = environment;
    options.environment.push_back("TERM=xterm");
    options.environment.push_back("LC_ALL=C.UTF-8");
    PtySession s(options);
    // The answer is typed only after the question is on the screen, so it cannot be taken as input
    // by the editor or be lost before the program reads it.
    ASSERT_TRUE(s.WaitUntil([&] { return s.output().find("Edit again? (y/n) ") != std::string::npos; }));
    // A carriage return is what the Enter key sends; the terminal driver turns it into a line end.
    s.Type(std::string(answer) + "\r");
    const int status = s.WaitExit();
    ASSERT_TRUE(WIFEXITED(status));
    std::string expected = Record();
    if (answer[0] == 'y') {
      EXPECT_EQ(WEXITSTATUS(status), 0);
      expected[0] = 4;
    } else {
      // Declining ends with status 2 and the old record. The check of tmp below applies here too:
      // someone who answers no gives the text up, whereas the run without a terminal in
      // EditorsOutcomes keeps it.
      EXPECT_EQ(WEXITSTATUS(status), 2);
    }
    EXPECT_EQ(ReadFile(dir_ / "brackwen.cnf"), expected);
    EXPECT_FALSE(TemporaryLeft());
  }
}

}  // namespace
}  // namespace brackwen::testing
