// --schema held against the program's own judgement by a real validator.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/golden_record.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace brackwen::testing {
namespace {

using Json = nlohmann::ordered_json;

// Validates `instance` against the program's --schema with Debian's
// python3-jsonschema: 0 valid, 1 refused.
int Validate(const std::string& instance, const std::filesystem::path& dir) {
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
    WriteFile(dir / "r.cnf", RecordBytes({15, 7, 15, 7, 255, 0, 0}, {line, line, "", line}));
    const Ran shown = RunProgram({"--show", "--json", "r.cnf"}, "", dir.path());
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(Validate(shown.out, dir.path()), 0) << shown.out;
  }
  // What the program refuses for its values, the schema refuses too.
  Json good = Json::parse(kGoldenJson);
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
    Json spoilt = good;
    fault.spoil(spoilt);
    EXPECT_EQ(RunProgram({"--load", "--json", "-f", "x.cnf"}, spoilt.dump(), dir.path()).status, 2);
    EXPECT_EQ(Validate(spoilt.dump(), dir.path()), 1);
  }
  EXPECT_EQ(Validate(good.dump(), dir.path()), 0);
}

}  // namespace
}  // namespace brackwen::testing
