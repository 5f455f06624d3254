// --get and --set: fields one at a time, as a shell passes them, and
// --set --json, -n and -v --json as a configuration tool drives them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <random>

#include "support/golden_record.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace brackwen::testing {
namespace {

TEST(GetSetTest, GetAndSet) {
  TempDir dir;
  WriteFile(dir / "brackwen.cnf", GoldenRecord() + "tail");
  const Ran got = RunProgram({"--get", "FillChar", "Line1", "Line3"}, "", dir.path());
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out, "177\nWelcome to caf\xc3\xa9\n\n");

  // One field: two bytes change and nothing else; the tail is kept.
  ASSERT_EQ(RunProgram({"--set", "BoxFore=3"}, "", dir.path()).status, 0);
  std::string expected = GoldenRecord() + "tail";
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
    const Ran run = RunProgram({"--set", c.pairs[0], c.pairs[1]}, "", dir.path());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(ReadFile(dir / "brackwen.cnf"), expected);
  }
  // Quotes optional, blanks kept, escapes as --show writes them.
  ASSERT_EQ(
      RunProgram({"--set", "Line2=\"a \\\"b\\\"\"", "Line3=  two  blanks", "Line4=caf\\x82"}, "", dir.path()).status,
      0);
  EXPECT_EQ(RunProgram({"--get", "Line2", "Line3", "Line4"}, "", dir.path()).out,
            "a \\\"b\\\"\n  two  blanks\ncaf\xc3\xa9\n");

  const Ran none = RunProgram({"--set", "BoxFore=1", "-f", "missing.cnf"}, "", dir.path());
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.err,
            "brackwen-config: missing.cnf: no record yet; a new one needs all eleven fields (missing BoxBack, "
            "FillFore, FillBack, FillChar, DisplayFore, DisplayBack, Line1, Line2, Line3, Line4)\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.cnf"));
}

// For random records and fields, --set NAME="$(--get NAME)" gives back the
// same bytes, in a UTF-8 and a C locale, as a shell would pass them.
TEST(GetSetTest, SetOfWhatGetPrintsChangesNothing) {
  TempDir dir;
  std::mt19937 random(11);
  const char* const kNames[] = {"BoxFore",     "BoxBack", "FillFore", "FillBack", "FillChar", "DisplayFore",
                                "DisplayBack", "Line1",   "Line2",    "Line3",    "Line4"};
  for (int i = 0; i < 24; ++i) {
    std::string bytes;
    const int highs[] = {15, 7, 15, 7, 255, 15, 7};
    for (int high : highs) {
      const int value = static_cast<int>(random() % static_cast<unsigned>(high + 1));
      bytes += static_cast<char>(value & 0xff);
      bytes += static_cast<char>(value >> 8);
    }
    for (int line = 0; line < 4; ++line) {
      std::string text(random() % 41, ' ');
      for (char& c : text) c = static_cast<char>(random() % 256);
      bytes += Padded(text, 40);
    }
    WriteFile(dir / "brackwen.cnf", bytes);
    const char* name = kNames[random() % 11];
    const char* locale = i % 2 ? "C" : "C.UTF-8";
    SCOPED_TRACE(std::string(name) + " in " + locale);
    std::string value = RunProgram({"--get", name}, "", dir.path(), locale).out;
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
    EXPECT_EQ(RunProgram({"--diff", "--json", "-f", "from-json.cnf"}, json.out, dir.path(), locale).status, 0);
    EXPECT_EQ(RunProgram({"--diff", "-f", "from-json.cnf"}, text.out, dir.path(), locale).status, 0)
        << "the two forms name the same record";
  }
}

using Json = nlohmann::ordered_json;

// Each object on an existing record and on a missing one: what is written,
// or the message and nothing written.
TEST(GetSetTest, SomeFieldsAsOneObject) {
  const struct {
    const char* name;
    std::string json;
    bool existing;
    std::string err;  // empty: written
    std::string get;  // BoxFore and Line1 afterwards, when written
  } kCases[] = {
      {"some keys", R"({"BoxFore": 5, "Line1": "hi"})", true, "", "5\nhi\n"},
      {"all eleven on a missing record", kGoldenJson, false, "", "1\nWelcome to caf\xc3\xa9\n"},
      {"ten on a missing record",
       R"({"BoxFore": 1, "BoxBack": 0, "FillFore": 9, "FillBack": 0, "FillChar": 177,)"
       R"( "DisplayFore": 14, "DisplayBack": 1, "Line1": "", "Line2": "", "Line3": ""})",
       false, "brackwen-config: brackwen.cnf: no record yet; a new one needs all eleven fields (missing Line4)\n", ""},
      {"an unknown key", R"({"Boxfore": 5})", true,
       "brackwen-config: Boxfore: not a field of the record (did you mean BoxFore?)\n", ""},
      {"a repeated key", R"({"BoxFore": 5, "BoxFore": 6})", true, "brackwen-config: BoxFore: given twice\n", ""},
      {"a bad value", R"({"BoxBack": 2, "BoxFore": 16})", true, "brackwen-config: BoxFore: 16 is not 0 to 15\n", ""},
      {"a control glyph", R"({"Line1": "☺"})", true,
       "brackwen-config: Line1: '\xe2\x98\xba' stands for the control byte 0x01 here; write \\u0001\n", ""},
      {"no field", "{}", true, "brackwen-config: --set: no field given\n", ""},
      {"not JSON", "BoxFore = 5", true, "brackwen-config: standard input: not JSON (at offset 0); drop --json\n", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.existing) WriteFile(dir / "brackwen.cnf", GoldenRecord());
    const Ran run = RunProgram({"--set", "--json"}, c.json, dir.path());
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
    if (c.err.empty()) {
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(RunProgram({"--get", "BoxFore", "Line1"}, "", dir.path()).out, c.get);
    } else {
      EXPECT_EQ(run.status, 2);
      if (c.existing) {
        EXPECT_EQ(ReadFile(dir / "brackwen.cnf"), GoldenRecord());
      } else {
        EXPECT_FALSE(std::filesystem::exists(dir / "brackwen.cnf"));
      }
    }
  }
  TempDir dir;
  const Ran pairs = RunProgram({"--set", "--json", "BoxFore=1"}, "", dir.path());
  EXPECT_EQ(pairs.status, 2);
  EXPECT_NE(pairs.err.find("not as pairs"), std::string::npos) << pairs.err;
}

// -n does all but the write: the report of what would change, the status a
// write would have, the file and its time untouched; -v --json is one
// object that jq reads.
TEST(GetSetTest, DryRunAndTheJsonReport) {
  TempDir dir;
  WriteFile(dir / "brackwen.cnf", GoldenRecord());
  struct stat before {};
  stat((dir / "brackwen.cnf").c_str(), &before);
  const Ran dry = RunProgram({"--set", "-n", "-v", "--backup", "BoxFore=5"}, "", dir.path());
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(dry.out, "BoxFore: 1 -> 5\n");
  EXPECT_EQ(RunProgram({"--set", "--dry-run", "BoxFore=16"}, "", dir.path()).status, 2);
  const Ran load = RunProgram({"--load", "-n", "--json", "-v"}, kGoldenJson, dir.path());
  EXPECT_EQ(load.status, 0) << load.err;
  EXPECT_EQ(Json::parse(load.out)["changed"], false);
  struct stat after {};
  stat((dir / "brackwen.cnf").c_str(), &after);
  EXPECT_EQ(ReadFile(dir / "brackwen.cnf"), GoldenRecord());
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no backup";
  // A missing record: tried, never made.
  TempDir empty;
  EXPECT_EQ(RunProgram({"--set", "-n", "--json"}, kGoldenJson, empty.path()).status, 0);
  EXPECT_FALSE(std::filesystem::exists(empty / "brackwen.cnf"));

  const Ran report = RunProgram({"--set", "-v", "--json", "--backup"}, R"({"BoxFore": 5})", dir.path());
  ASSERT_EQ(report.status, 0) << report.err;
  const Ran jq = RunCommand({"/usr/bin/jq", "-c", "[.changed, .before.BoxFore, .after.BoxFore, (.backup | type)]"},
                            report.out, dir.path());
  EXPECT_EQ(jq.status, 0) << jq.err;
  EXPECT_EQ(jq.out, "[true,1,5,\"string\"]\n");
  const Ran again = RunProgram({"--set", "-v", "--json"}, R"({"BoxFore": 5})", dir.path());
  EXPECT_EQ(Json::parse(again.out)["changed"], false);
  EXPECT_TRUE(Json::parse(again.out)["backup"].is_null());
}

// -n -v prints the very report of the write it stands for (a script reads
// either alike), then says on stderr that nothing was written; the JSON
// report carries "dry_run", true only then.
TEST(GetSetTest, ADryRunReportsAsTheWriteAndSaysSo) {
  const struct {
    std::vector<std::string> args;
    std::string input;
  } kWrites[] = {
      {{"--set", "-v", "BoxFore=5", "Line2=x"}, ""},
      {{"--set", "-v", "BoxFore=1"}, ""},  // unchanged
      {{"--set", "-v", "--json"}, R"({"BoxFore": 5})"},
      {{"--load", "-v"},
       kGoldenText.substr(0, kGoldenText.find("BoxBack")) + "BoxBack = 6\n" +
           kGoldenText.substr(kGoldenText.find("FillFore"))},
      {{"--load", "-v", "--json", "-f", "other.cnf"}, R"({"BoxFore": 7)" + kGoldenJson.substr(kGoldenJson.find(','))},
  };
  for (const auto& c : kWrites) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    TempDir real;
    TempDir dry;
    const std::string record = c.args.back() == "other.cnf" ? "other.cnf" : "brackwen.cnf";
    WriteFile(real / record, GoldenRecord());
    WriteFile(dry / record, GoldenRecord());
    std::vector<std::string> dry_args = c.args;
    dry_args.insert(dry_args.begin() + 1, "-n");
    const Ran wrote = RunProgram(c.args, c.input, real.path());
    const Ran tried = RunProgram(dry_args, c.input, dry.path());
    ASSERT_EQ(wrote.status, 0) << wrote.err;
    ASSERT_EQ(tried.status, 0) << tried.err;
    EXPECT_EQ(wrote.err, "");
    EXPECT_EQ(tried.err, "brackwen-config: dry run: " + record + " not written\n");
    EXPECT_EQ(ReadFile(dry / record), GoldenRecord());
    if (std::find(c.args.begin(), c.args.end(), "--json") == c.args.end()) {
      EXPECT_EQ(tried.out, wrote.out);
      continue;
    }
    Json wrote_report = Json::parse(wrote.out);
    Json tried_report = Json::parse(tried.out);
    EXPECT_EQ(wrote_report["dry_run"], false);
    EXPECT_EQ(tried_report["dry_run"], true);
    wrote_report.erase("dry_run");
    tried_report.erase("dry_run");
    EXPECT_EQ(tried_report, wrote_report);
  }
  // Without -v a dry run is as silent as the write.
  TempDir dir;
  WriteFile(dir / "brackwen.cnf", GoldenRecord());
  const Ran quiet = RunProgram({"--set", "-n", "BoxFore=5"}, "", dir.path());
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out + quiet.err, "");
}

// What the messages say of a count of one, and of a name that is no
// field's: the likely one when it is close, else all eleven.
TEST(GetSetTest, MessagesCountInWordsAndNameTheFields) {
  const std::string kListed =
      " (the fields are BoxFore, BoxBack, FillFore, FillBack, FillChar, DisplayFore, DisplayBack, Line1, Line2, "
      "Line3, Line4)\n";
  const struct {
    std::vector<std::string> args;
    std::string file;  // brackwen.cnf's bytes
    int status;
    std::string out_end;  // how standard output ends
    std::string err;
  } kCases[] = {
      {{"--get", "BoxFore"},
       GoldenRecord().substr(0, 1),
       2,
       "",
       "brackwen-config: brackwen.cnf: 1 byte, fewer than the 174 of a record\n"},
      {{"--get", "BoxFore"},
       GoldenRecord().substr(0, 2),
       2,
       "",
       "brackwen-config: brackwen.cnf: 2 bytes, fewer than the 174 of a record\n"},
      {{"--show", "brackwen.cnf"}, GoldenRecord() + "x", 0, "\n# 1 more byte follows the record in brackwen.cnf\n", ""},
      {{"--show", "brackwen.cnf"},
       GoldenRecord() + "xy",
       0,
       "\n# 2 more bytes follow the record in brackwen.cnf\n",
       ""},
      {{"--get", "Nope"}, GoldenRecord(), 2, "", "brackwen-config: unknown field 'Nope'" + kListed},
      {{"--get", "BoxFore", "Colour"}, GoldenRecord(), 2, "", "brackwen-config: unknown field 'Colour'" + kListed},
      {{"--set", "Nope=1"}, GoldenRecord(), 2, "", "brackwen-config: unknown field 'Nope'" + kListed},
      {{"--get", "Boxfore"},
       GoldenRecord(),
       2,
       "",
       "brackwen-config: unknown field 'Boxfore' (did you mean BoxFore?)\n"},
      {{"--set", "linE1=x"}, GoldenRecord(), 2, "", "brackwen-config: unknown field 'linE1' (did you mean Line1?)\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    TempDir dir;
    WriteFile(dir / "brackwen.cnf", c.file);
    const Ran run = RunProgram(c.args, "", dir.path());
    EXPECT_EQ(run.status, c.status);
    EXPECT_TRUE(run.out.ends_with(c.out_end)) << run.out;
    EXPECT_EQ(run.err, c.err);
  }
}

}  // namespace
}  // namespace brackwen::testing
