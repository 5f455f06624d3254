// --load and --diff as a script uses them: the built program with pipes
// for its standard input, output and error, no terminal at all; the text
// and the JSON forms.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "support/dialogue_text.h"
#include "support/golden_record.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace brackwen::testing {
namespace {

// Feeds the built program texts and JSON objects in scratch directories and compares exit status,
// both output streams and the record's bytes with exact expected values. The inputs are
// kGoldenText or edited copies of it, and small JSON objects; GoldenRecord() gives the bytes a
// successful load of the unedited text must leave. Status 0 means done or no difference, 1 means
// --diff found a difference, and 2 means the input or the record was refused. Each test makes its
// own directory, but steps inside a test often build on the file an earlier step left, so their
// order matters.
TEST(LoadDiffTest, LoadThenShowThenLoadElsewhere) {
  TempDir first, second;
  const Ran load = RunProgram({"--load"}, kGoldenText, first.path());
  EXPECT_EQ(load.status, 0) << load.err;
  EXPECT_EQ(load.out + load.err, "");
  EXPECT_EQ(ReadFile(first / "brackwen.cnf"), GoldenRecord());

  const Ran show = RunProgram({"--show"}, "", first.path());
  EXPECT_EQ(show.status, 0) << show.err;
  // As loaded, with the fill character's glyph as a comment.
  std::string with_glyph = kGoldenText;
  // A zero-length replace is an insertion: "FillChar = 177" becomes "FillChar = 177  # ▒", with
  // the rest of the text unmoved.
  with_glyph.replace(with_glyph.find("177") + 3, 0, "  # \xe2\x96\x92");
  EXPECT_EQ(show.out, with_glyph);
  // In the C locale the é cannot be printed as itself, so --show writes its code page 437 byte as
  // the four characters \x82. That keeps the output loadable, as the loop below proves.
  const Ran in_c = RunProgram({"--show", "brackwen.cnf"}, "", first.path(), "C");
  EXPECT_NE(in_c.out.find("Line1 = \"Welcome to caf\\x82\"\n"), std::string::npos) << in_c.out;

  // Piped into a load in another directory, in either locale: the same file.
  for (const Ran* shown : {&show, &in_c}) {
    // Without this the second pass could succeed on the file the first one wrote.
    std::filesystem::remove(second / "brackwen.cnf");
    // The "-" stands for standard input. The UTF-8 output carries the glyph comment, so this also
    // shows that --load skips comments after a value.
    const Ran again = RunProgram({"--load", "-"}, shown->out, second.path());
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(ReadFile(second / "brackwen.cnf"), GoldenRecord());
  }
}

// The refused text has one bad value among good ones, so a load that wrote fields as it parsed
// them would be caught by the comparison with the untouched file.
TEST(LoadDiffTest, LoadIsAllOrNothing) {
  TempDir dir;
  // The tail is 16 bytes long, a number the last check of this test expects to see in the output
  // of --show.
  const std::string existing = GoldenRecord() + "tail of the file";
  WriteFile(dir / "brackwen.cnf", existing);
  std::string bad = kGoldenText;
  // Both strings are 15 characters, so only the digit changes. DisplayBack is the seventh line of
  // the text, hence the 7 in the message.
  bad.replace(bad.find("DisplayBack = 1"), 15, "DisplayBack = 9");
  const Ran run = RunProgram({"--load"}, bad, dir.path());
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "brackwen-config: standard input:7: DisplayBack: 9 is not 0 to 7\n");
  EXPECT_EQ(ReadFile(dir / "brackwen.cnf"), existing);

  // The same fault read from a named file: the message must give that name where it said "standard
  // input" before.
  WriteFile(dir / "record.txt", bad);
  EXPECT_EQ(RunProgram({"--load", "record.txt"}, "", dir.path()).err,
            "brackwen-config: record.txt:7: DisplayBack: 9 is not 0 to 7\n");

  // A good text over a longer file: the tail and the inode are kept.
  struct stat before, after;
  stat((dir / "brackwen.cnf").c_str(), &before);
  std::string changed = kGoldenText;
  changed.replace(changed.find("BoxFore = 1"), 11, "BoxFore = 2");
  EXPECT_EQ(RunProgram({"--load"}, changed, dir.path()).status, 0);
  stat((dir / "brackwen.cnf").c_str(), &after);
  // An equal inode means the file was written in place; a new file renamed over the old one would
  // have another number.
  EXPECT_EQ(before.st_ino, after.st_ino);
  // BoxFore comes first in the record with its low byte first, so going from 1 to 2 alters byte 0
  // alone. Everything from byte 1 on, the tail included, must be as before.
  EXPECT_EQ(ReadFile(dir / "brackwen.cnf"), "\x02" + existing.substr(1));
  const std::string shown = RunProgram({"--show"}, "", dir.path()).out;
  // Comparing from "# 16" to the end of the output also pins the remark as the last line.
  EXPECT_EQ(shown.substr(shown.find("# 16")), "# 16 more bytes follow the record in brackwen.cnf\n");
}

// Provisioning runs --load again and again: an equal text writes nothing,
// so the file, its inode and its time stay as they were.
TEST(LoadDiffTest, LoadOfAnEqualTextWritesNothing) {
  TempDir dir;
  ASSERT_EQ(RunProgram({"--load"}, kGoldenText, dir.path()).status, 0);
  const std::string path = (dir / "brackwen.cnf").string();
  // The first entry is the access time, the second the modification time. A time far in the past
  // makes a write show even if it comes within the same clock tick as the first load.
  struct timespec long_ago[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), long_ago, 0), 0);
  struct stat before, after;
  stat(path.c_str(), &before);
  const Ran again = RunProgram({"--load"}, kGoldenText, dir.path());
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out + again.err, "");
  stat(path.c_str(), &after);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  // A changed one does write, in place.
  std::string changed = kGoldenText;
  changed.replace(changed.find("BoxFore = 1"), 11, "BoxFore = 2");
  EXPECT_EQ(RunProgram({"--load"}, changed, dir.path()).status, 0);
  stat(path.c_str(), &after);
  EXPECT_EQ(after.st_ino, before.st_ino);
  // Whole seconds suffice here, since a write now lands far from second 1000000000.
  EXPECT_NE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
}

TEST(LoadDiffTest, DiffSaysWhatLoadWouldChange) {
  TempDir dir;
  std::string changed = kGoldenText;
  changed.replace(changed.find("BoxFore = 1"), 11, "BoxFore = 3");
  // The new Line2 contains a double quote, written \" in the text. The expected output has the
  // same escape, so --diff prints values in the form --load reads.
  changed.replace(changed.find("\"Brackwen\""), 10, "\"Brack\\\"wen\"");
  const struct {
    const char* name;
    const std::string* text;
    // When false, the case starts with no file, and --diff must not create one.
    bool record_exists;
    int status;
    const char* out;
  } kCases[] = {
      {"missing record", &kGoldenText, false, 1,
       "BoxFore: (none) -> 1\nBoxBack: (none) -> 0\nFillFore: (none) -> 9\nFillBack: (none) -> 0\n"
       "FillChar: (none) -> 177\nDisplayFore: (none) -> 14\nDisplayBack: (none) -> 1\n"
       "Line1: (none) -> \"Welcome to caf\xc3\xa9\"\nLine2: (none) -> \"Brackwen\"\nLine3: (none) -> \"\"\n"
       "Line4: (none) -> \"Have a nice day\"\n"},
      {"equal", &kGoldenText, true, 0, ""},
      {"different", &changed, true, 1, "BoxFore: 1 -> 3\nLine2: \"Brackwen\" -> \"Brack\\\"wen\"\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir / "brackwen.cnf");
    // The extra bytes lie outside the record: the "equal" case must still give status 0 and print
    // nothing.
    if (c.record_exists) WriteFile(dir / "brackwen.cnf", GoldenRecord() + "tail");
    const Ran run = RunProgram({"--diff"}, *c.text, dir.path());
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(std::filesystem::exists(dir / "brackwen.cnf"), c.record_exists) << "--diff writes nothing";
  }
  // This runs against the record left by the last case of the table, which the final check expects
  // to find unchanged. The text lacks the other fields too, yet the range error is what is
  // reported.
  const Ran bad = RunProgram({"--diff"}, "BoxFore = 99\n", dir.path());
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err, "brackwen-config: standard input:1: BoxFore: 99 is not 0 to 15\n");
  EXPECT_EQ(ReadFile(dir / "brackwen.cnf"), GoldenRecord() + "tail");
}

// --diff answers for --load: what --load writes over counts as no record,
// and what --load refuses on its way, --diff refuses with the same words.
TEST(LoadDiffTest, DiffAgreesWithLoad) {
  // Only root can make a link that belongs to another user, so that case depends on this.
  const bool root = geteuid() == 0;
  const struct {
    const char* name;
    // Puts the fresh directory into the state under test before either mode runs.
    std::function<void(const TempDir&)> make;
    std::vector<std::string> record;  // -f, when not brackwen.cnf
    int diff_status;
    // A null value marks a case that both modes accept, and selects the other branch of the
    // checks.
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
         // The directory becomes world-writable with the sticky bit, like /tmp, so that uid 65534
         // can create an entry in it.
         chmod(d.path().c_str(), 01777);
         // The target is a good record, so the refusal can come only from who owns the link.
         WriteFile(d / "target", GoldenRecord());
         // The ids are dropped in a child because the test process must stay root for the cases
         // and tests that follow.
         const pid_t pid = fork();
         if (pid == 0) {
           // The group goes first: after setuid has given up root, setgid would be denied.
           if (setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
           // _exit ends the child without running the exit handlers or flushing the buffers it
           // copied from the test process. The relative "target" resolves in the link's own
           // directory.
           _exit(symlink("target", (d / "brackwen.cnf").c_str()) == 0 ? 0 : 1);
         }
         int status = 0;
         // Waiting makes sure the child has finished with the link before the program looks for
         // it.
         waitpid(pid, &status, 0);
       },
       {},
       2,
       "brackwen-config: cannot open brackwen.cnf: it is a symbolic link owned by nobody (uid 65534), who is "
       "neither you nor root; not followed (it points to target: give that path with -f if it is meant)\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The case is found by its name, so this string and the one in the table must change together.
    if (std::string(c.name) == "a link planted by another user" && !root) continue;
    TempDir dir;
    c.make(dir);
    std::vector<std::string> diff = {"--diff"};
    diff.insert(diff.end(), c.record.begin(), c.record.end());
    // --diff has to run before --load: in the 4-byte case the load writes a full record, after
    // which --diff would find nothing to report.
    const Ran diffed = RunProgram(diff, kGoldenText, dir.path());
    EXPECT_EQ(diffed.status, c.diff_status) << diffed.err;
    std::vector<std::string> load = {"--load"};
    load.insert(load.end(), c.record.begin(), c.record.end());
    const Ran loaded = RunProgram(load, kGoldenText, dir.path());
    if (c.err) {
      EXPECT_EQ(diffed.err, c.err);
      EXPECT_EQ(diffed.out, "");
      EXPECT_EQ(loaded.status, 2);
      EXPECT_EQ(loaded.err, c.err);
    } else {
      // Position 0 means the output starts with this line; "(none)" shows that the 4 bytes were
      // not taken for a record.
      EXPECT_EQ(diffed.out.find("BoxFore: (none) -> 1\n"), 0u) << diffed.out;
      EXPECT_EQ(loaded.status, 0) << loaded.err;
      EXPECT_EQ(ReadFile(dir / "brackwen.cnf"), GoldenRecord());
    }
  }
}

// A record that cannot be read is an error of --diff, never "changes".
TEST(LoadDiffTest, DiffOfAnUnreadableRecord) {
  TempDir dir;
  // Another user must be able to enter the directory, so that the refusal comes from the record's
  // own mode.
  chmod(dir.path().c_str(), 0755);
  WriteFile(dir / "brackwen.cnf", GoldenRecord());
  // Mode 0200 leaves the owner write access only. Reading is denied to an unprivileged owner and
  // to uid 65534 alike.
  chmod((dir / "brackwen.cnf").c_str(), 0200);
  // As an unprivileged user, whom the permission binds (root it would not),
  // with a copy of the program that user can surely run.
  TempDir bin;
  chmod(bin.path().c_str(), 0755);
  std::filesystem::copy_file(BRACKWEN_BINARY, bin / "brackwen-config");
  std::vector<std::string> command = {(bin / "brackwen-config").string(), "--diff"};
  if (geteuid() == 0)
    command.insert(command.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  const Ran run = RunCommand(command, kGoldenText, dir.path());
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "brackwen-config: cannot open brackwen.cnf: Permission denied\n");
}

// The ranges as the record's format states them, through --load.
TEST(LoadDiffTest, LoadChecksEveryRangeAsTheFormatStatesIt) {
  TempDir dir;
  for (const auto& r : kFieldRanges) {
    SCOPED_TRACE(r.name);
    // The " = " after the name ties the search to the field's assignment.
    const size_t line_start = kGoldenText.find(std::string(r.name) + " = ");
    const size_t line_end = kGoldenText.find('\n', line_start);
    const int line =
        static_cast<int>(std::count(kGoldenText.begin(), kGoldenText.begin() + static_cast<long>(line_start), '\n')) +
        1;
    // Both limits and the first value beyond each: for BoxFore, 0 to 15, these are -1, 0, 15 and
    // 16.
    for (int value : {r.low - 1, r.low, r.high, r.high + 1}) {
      std::string text = kGoldenText;
      // The newline stays in place, so the line number worked out above holds for all four values.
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

// The JSON form: --show --json then --load --json gives back the bytes,
// --get and --diff speak it, and every faulty object is refused with its
// key named and nothing written.
TEST(LoadDiffTest, JsonInAndOut) {
  TempDir dir;
  WriteFile(dir / "brackwen.cnf", GoldenRecord() + "tail");
  const Ran shown = RunProgram({"--show", "--json"}, "", dir.path(), "C");
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.out,
            "{\"BoxFore\": 1, \"BoxBack\": 0, \"FillFore\": 9, \"FillBack\": 0, \"FillChar\": 177, "
            "\"DisplayFore\": 14, \"DisplayBack\": 1, \"Line1\": \"Welcome to caf\xc3\xa9\", \"Line2\": \"Brackwen\", "
            "\"Line3\": \"\", \"Line4\": \"Have a nice day\"}\n")
      << "UTF-8 even in the C locale; no tail";
  // The copy must equal the bare record, as the JSON carries nothing of the tail.
  ASSERT_EQ(RunProgram({"--load", "--json", "-f", "copy.cnf"}, shown.out, dir.path()).status, 0);
  EXPECT_EQ(ReadFile(dir / "copy.cnf"), GoldenRecord());
  // The fields are asked for as Line2, BoxFore but come back in the record's order.
  EXPECT_EQ(RunProgram({"--get", "--json", "Line2", "BoxFore"}, "", dir.path()).out,
            "{\"BoxFore\": 1, \"Line2\": \"Brackwen\"}\n");
  std::string changed = shown.out;
  changed.replace(changed.find("\"BoxFore\": 1"), 12, "\"BoxFore\": 3");
  // There is no new.cnf, so "before" is null and the status is 1.
  const Ran diff = RunProgram({"--diff", "--json", "-f", "new.cnf"}, changed, dir.path());
  EXPECT_EQ(diff.status, 1);
  // Dropping the last character removes the newline, so that the object can be nested inside the
  // expected one.
  EXPECT_EQ(diff.out,
            "{\"changed\": true, \"before\": null, \"after\": " + changed.substr(0, changed.size() - 1) + "}\n");
  EXPECT_EQ(RunProgram({"--diff", "--json"}, shown.out, dir.path()).out.substr(0, 19), "{\"changed\": false, ");

  const std::string good = shown.out.substr(0, shown.out.size() - 2);  // without "}\n"
  // Most cases give an incomplete object, so a bad value must be reported ahead of the missing
  // fields. The nested brackets, 10000 deep, must end in an ordinary message too.
  const struct {
    std::string json;
    // What follows "standard input: " in the message. The offset counts from 0: in good + "} x"
    // the brace is at good.size(), the space one further and the x at good.size() + 2.
    std::string err;
  } kFaulty[] = {
      {good + ", \"Colour\": 1}", "Colour: not a field of the record"},
      {good + ", \"Boxfore\": 1}", "Boxfore: not a field of the record (did you mean BoxFore?)"},
      {good + ", \"BoxFore\": 1}", "BoxFore: given twice"},
      {"{\"BoxFore\": 1, \"Line4\": \"\"}",
       "missing BoxBack, FillFore, FillBack, FillChar, DisplayFore, DisplayBack, Line1, Line2, Line3"},
      {"{\"BoxFore\": \"3\"}", "BoxFore: '\"3\"' is not a whole number"},
      {"{\"BoxFore\": 1.5}", "BoxFore: '1.5' is not a whole number"},
      {"{\"BoxFore\": 3.50}", "BoxFore: '3.50' is not a whole number"},
      {"{\"BoxFore\": 1e2}", "BoxFore: 1e2 is not 0 to 15"},  // whole, by its value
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
    // One of the inputs is a mebibyte of spaces, so the trace shows 80 characters at most.
    SCOPED_TRACE(c.json.substr(0, 80));
    for (const char* mode : {"--load", "--diff"}) {
      const Ran run = RunProgram({mode, "--json", "-f", "faulty.cnf"}, c.json, dir.path());
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.err, "brackwen-config: standard input: " + c.err + "\n");
      EXPECT_EQ(run.out, "");
      // No case ever creates faulty.cnf, so its presence would mean that a refused object was
      // written.
      EXPECT_FALSE(std::filesystem::exists(dir / "faulty.cnf"));
    }
  }
  // A JSON form for the modes that have one, and for no other.
  const Ran edit = RunProgram({"--edit", "--json"}, "", dir.path());
  EXPECT_EQ(edit.status, 2);
  // Standard input is no terminal here, yet the complaint is about the option: the combination is
  // checked first.
  EXPECT_EQ(edit.err, "brackwen-config: --json does not go with --edit\nTry 'brackwen-config --help'.\n");
}

}  // namespace
}  // namespace brackwen::testing
