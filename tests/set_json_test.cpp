// --set --json, -n and -v --json as a configuration tool drives them, and
// --schema held against the program's own judgement by a real validator.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "support/golden_record.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace brackwen::testing {
namespace {

using Json = nlohmann::ordered_json;

// A complete record in UTF-8 JSON. Its values are those of GoldenRecord(), which the dry-run test
// relies on when it loads this text and expects no change.
const std::string kAllEleven =
    R"({"BoxFore": 1, "BoxBack": 0, "FillFore": 9, "FillBack": 0, "FillChar": 177, "DisplayFore": 14,)"
    R"( "DisplayBack": 1, "Line1": "Welcome to café", "Line2": "Brackwen", "Line3": "", "Line4": "Have a nice day"})";

// Each object on an existing record and on a missing one: what is written,
// or the message and nothing written.
TEST(SetJsonTest, SomeFieldsAsOneObject) {
  // An empty err picks the success checks, and get is then compared; otherwise the run must end
  // with status 2. The "a bad value" case puts a valid BoxBack before the faulty BoxFore, so it
  // also shows that an object is taken whole or not at all. The repeated key has two valid values,
  // so the repetition alone is what gets it refused.
  const struct {
    const char* name;
    std::string json;
    bool existing;
    std::string err;  // empty: written
    std::string get;  // BoxFore and Line1 afterwards, when written
  } kCases[] = {
      {"some keys", R"({"BoxFore": 5, "Line1": "hi"})", true, "", "5\nhi\n"},
      {"all eleven on a missing record", kAllEleven, false, "", "1\nWelcome to caf\xc3\xa9\n"},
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
    // The object goes in on standard input, and the temporary directory is the working directory,
    // where the program finds brackwen.cnf without being given its name.
    const Ran run = RunProgram({"--set", "--json"}, c.json, dir.path());
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
    if (c.err.empty()) {
      EXPECT_EQ(run.status, 0);
      // A second run reads the values back, so they must have reached the file. The é comes out as
      // the two UTF-8 bytes c3 a9.
      EXPECT_EQ(RunProgram({"--get", "BoxFore", "Line1"}, "", dir.path()).out, c.get);
    } else {
      EXPECT_EQ(run.status, 2);
      if (c.existing) {
        // Comparing the whole file also catches a partial update, such as BoxBack changed to 2
        // before BoxFore was refused.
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
TEST(SetJsonTest, DryRunAndTheJsonReport) {
  TempDir dir;
  WriteFile(dir / "brackwen.cnf", GoldenRecord());
  struct stat before {};
  stat((dir / "brackwen.cnf").c_str(), &before);
  // Asking for --backup here lets the directory count below show that a dry run doesn't make the
  // copy either.
  const Ran dry = RunProgram({"--set", "-n", "-v", "--backup", "BoxFore=5"}, "", dir.path());
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(dry.out, "BoxFore: 1 -> 5\n");
  // Values are still checked in a dry run: 16 is past BoxFore's limit of 15, so the status is 2.
  EXPECT_EQ(RunProgram({"--set", "--dry-run", "BoxFore=16"}, "", dir.path()).status, 2);
  const Ran load = RunProgram({"--load", "-n", "--json", "-v"}, kAllEleven, dir.path());
  EXPECT_EQ(load.status, 0) << load.err;
  // This also shows that the dry run before it left BoxFore at 1; a stored 5 would count as a
  // change.
  EXPECT_EQ(Json::parse(load.out)["changed"], false);
  struct stat after {};
  stat((dir / "brackwen.cnf").c_str(), &after);
  EXPECT_EQ(ReadFile(dir / "brackwen.cnf"), GoldenRecord());
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  // The default-constructed iterator is the end, so the distance is the number of entries: one,
  // the record itself.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no backup";
  // A missing record: tried, never made.
  TempDir empty;
  EXPECT_EQ(RunProgram({"--set", "-n", "--json"}, kAllEleven, empty.path()).status, 0);
  EXPECT_FALSE(std::filesystem::exists(empty / "brackwen.cnf"));

  // The first real write in this test. It needs BoxFore to be still 1, which is the "before" value
  // that jq prints below.
  const Ran report = RunProgram({"--set", "-v", "--json", "--backup"}, R"({"BoxFore": 5})", dir.path());
  ASSERT_EQ(report.status, 0) << report.err;
  const Ran jq = RunCommand({"/usr/bin/jq", "-c", "[.changed, .before.BoxFore, .after.BoxFore, (.backup | type)]"},
                            report.out, dir.path());
  EXPECT_EQ(jq.status, 0) << jq.err;
  EXPECT_EQ(jq.out, "[true,1,5,\"string\"]\n");
  // The record already holds 5 and no backup is asked for, so changed is false and backup is null,
  // where the run above gave a string.
  const Ran again = RunProgram({"--set", "-v", "--json"}, R"({"BoxFore": 5})", dir.path());
  EXPECT_EQ(Json::parse(again.out)["changed"], false);
  EXPECT_TRUE(Json::parse(again.out)["backup"].is_null());
}

// Validates `instance` against the program's --schema with Debian's
// python3-jsonschema: 0 valid, 1 refused.
int Validate(const std::string& instance, const std::filesystem::path& dir) {
  // The schema is fetched anew on each call and written to dir, replacing the last one. Python
  // runs in dir too, which is why its script can open schema.json by its bare name while the
  // instance arrives on standard input.
  const Ran schema = RunProgram({"--schema"}, "", dir);
  EXPECT_EQ(schema.status, 0);
  WriteFile(dir / "schema.json", schema.out);
  const Ran check =
      RunCommand({"/usr/bin/python3", "-c",
                  "import json, sys, jsonschema\n"
                  "schema = json.load(open('schema.json'))\n"
                  "jsonschema.Draft202012Validator.check_schema(schema)\n"
                  "errors = list(jsonschema.Draft202012Validator(schema).iter_errors(json.load(sys.stdin)))\n"
                  "sys.exit(1 if errors else 0)\n"},
                 instance, dir);
  EXPECT_TRUE(check.status == 0 || check.status == 1) << check.err;
  return check.status;
}

TEST(SchemaTest, TheSchemaJudgesAsTheProgramDoes) {
  TempDir dir;
  // Valid records, as --show --json prints them, pass.
  const std::string lines[] = {"", "Welcome to caf\x82", std::string(40, '\xdb'), "\x01\x7f quotes \" and \\",
                               "\xe0\xe1\xe2\xff"};
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    // The first five numbers sit at their upper limits and the last two at zero, so a schema range
    // that is too narrow at those ends fails here.
    WriteFile(dir / "r.cnf", RecordBytes({15, 7, 15, 7, 255, 0, 0}, {line, line, "", line}));
    const Ran shown = RunProgram({"--show", "--json", "r.cnf"}, "", dir.path());
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(Validate(shown.out, dir.path()), 0) << shown.out;
  }
  // What the program refuses for its values, the schema refuses too.
  Json good = Json::parse(kAllEleven);
  const struct {
    const char* name;
    std::function<void(Json&)> spoil;
  } kFaults[] = {
      {"16", [](Json& j) { j["BoxFore"] = 16; }},
      {"1.5", [](Json& j) { j["BoxFore"] = 1.5; }},
      {"41 characters", [](Json& j) { j["Line1"] = std::string(41, 'x'); }},
      {"outside the code page", [](Json& j) { j["Line1"] = "\xe2\x82\xac"; }},
      {"a control glyph", [](Json& j) { j["Line1"] = "\xe2\x98\xba"; }},
      {"an unknown key", [](Json& j) { j["Extra"] = 1; }},
      {"a missing key", [](Json& j) { j.erase("Line4"); }},
  };
  for (const auto& fault : kFaults) {
    SCOPED_TRACE(fault.name);
    // A fresh copy for each case keeps one fault from carrying over into the next.
    Json spoilt = good;
    fault.spoil(spoilt);
    // Program and schema must both refuse the same text; either one accepting it would mean that
    // the two rules have drifted apart.
    EXPECT_EQ(RunProgram({"--load", "--json", "-f", "x.cnf"}, spoilt.dump(), dir.path()).status, 2);
    EXPECT_EQ(Validate(spoilt.dump(), dir.path()), 1);
  }
  // The unspoilt record passes, so the refusals above come from the faults and not from the base
  // object.
  EXPECT_EQ(Validate(good.dump(), dir.path()), 0);
}

}  // namespace
}  // namespace brackwen::testing
