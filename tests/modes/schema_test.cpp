// --schema held against the program's own judgement by a real validator.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "support/dialogue_text.h"
#include "support/golden_record.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace brackwen::testing {
namespace {

using Json = nlohmann::ordered_json;

// Validates each of `instances` against the program's --schema with
// Debian's python3-jsonschema, in one run: 0 valid, 1 refused, each.
std::vector<int> ValidateAll(const std::vector<std::string>& instances, const std::filesystem::path& dir) {
  const Ran schema = RunProgram({"--schema"}, "", dir);
  EXPECT_EQ(schema.status, 0);
  WriteFile(dir / "schema.json", schema.out);
  std::string lines;
  for (std::string instance : instances) {
    std::replace(instance.begin(), instance.end(), '\n', ' ');  // one a line, the number texts as they are
    lines += instance + "\n";
  }
  const Ran check = RunCommand({"/usr/bin/python3", "-c",
                                "import json, sys, jsonschema\n"
                                "schema = json.load(open('schema.json'))\n"
                                "jsonschema.Draft202012Validator.check_schema(schema)\n"
                                "validator = jsonschema.Draft202012Validator(schema)\n"
                                "for line in sys.stdin:\n"
                                "    print(1 if list(validator.iter_errors(json.loads(line))) else 0)\n"},
                               lines, dir);
  EXPECT_EQ(check.status, 0) << check.err;
  std::vector<int> results;
  for (const char c : check.out) {
    if (c == '0' || c == '1') results.push_back(c - '0');
  }
  EXPECT_EQ(results.size(), instances.size());
  results.resize(instances.size(), -1);
  return results;
}

int Validate(const std::string& instance, const std::filesystem::path& dir) { return ValidateAll({instance}, dir)[0]; }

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

// The schema read as data: each field's range and length are the format's,
// and the values on both sides of each bound are judged as the program
// judges them.
TEST(SchemaTest, EveryRangeAndLengthIsTheFormats) {
  TempDir dir;
  const Json schema = Json::parse(RunProgram({"--schema"}, "", dir.path()).out);
  const Json& properties = schema["properties"];
  ASSERT_EQ(properties.size(), 11u);
  for (const auto& range : kFieldRanges) {
    SCOPED_TRACE(range.name);
    const Json& field = properties[range.name];
    EXPECT_EQ(field["type"], "integer");
    EXPECT_EQ(field["minimum"], range.low);
    EXPECT_EQ(field["maximum"], range.high);
    std::vector<std::string> records;
    std::vector<int> expected;
    for (const int value : {range.low - 1, range.low, range.high, range.high + 1}) {
      Json record = Json::parse(kGoldenJson);
      record[range.name] = value;
      const bool in_range = value >= range.low && value <= range.high;
      records.push_back(record.dump());
      expected.push_back(in_range ? 0 : 1);
      EXPECT_EQ(RunProgram({"--load", "--json", "-f", "x.cnf"}, record.dump(), dir.path()).status, in_range ? 0 : 2);
    }
    EXPECT_EQ(ValidateAll(records, dir.path()), expected) << "the values on both sides of each bound";
  }
  for (const char* line : {"Line1", "Line2", "Line3", "Line4"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(properties[line]["type"], "string");
    EXPECT_EQ(properties[line]["maxLength"], 40);
    std::vector<std::string> records;
    for (const size_t length : {40u, 41u}) {
      Json record = Json::parse(kGoldenJson);
      record[line] = std::string(length, 'x');
      records.push_back(record.dump());
    }
    EXPECT_EQ(ValidateAll(records, dir.path()), (std::vector<int>{0, 1}));
  }
}

// A number is judged by its value, exactly from its text, by the program
// and by the schema alike: written as a fraction or with an exponent, a
// whole number is that number; a fraction is refused, and a whole number
// past the range, however it is written, is out of range; the field named.
TEST(SchemaTest, NumbersAreJudgedByTheirValue) {
  TempDir dir;
  const struct {
    const char* text;
    int stored;       // -1: refused
    const char* err;  // when refused, after the input's name
  } kNumbers[] = {
      {"3", 3, nullptr},
      {"3.0", 3, nullptr},
      {"1e1", 10, nullptr},
      {"1E1", 10, nullptr},
      {"300e-2", 3, nullptr},
      {"-0.0", 0, nullptr},
      {"1.5", -1, "BoxFore: '1.5' is not a whole number"},
      {"25e-1", -1, "BoxFore: '25e-1' is not a whole number"},
      {"3.50", -1, "BoxFore: '3.50' is not a whole number"},
      {"16.0", -1, "BoxFore: 16.0 is not 0 to 15"},
      {"1e400", -1, "BoxFore: 1e400 is not 0 to 15"},
      {"-1e400", -1, "BoxFore: -1e400 is not 0 to 15"},
  };
  const std::string kField = "\"BoxFore\": 1";
  for (const auto& n : kNumbers) {
    SCOPED_TRACE(n.text);
    std::string whole = kGoldenJson;
    whole.replace(whole.find(kField), kField.size(), std::string("\"BoxFore\": ") + n.text);
    const std::string some = std::string("{\"BoxFore\": ") + n.text + "}";
    const struct {
      std::vector<std::string> args;
      const std::string& input;
      const char* source;  // how the message names the input
    } kModes[] = {{{"--load", "--json"}, whole, "standard input: "}, {{"--set", "--json"}, some, ""}};
    for (const auto& mode : kModes) {
      SCOPED_TRACE(mode.args[0]);
      WriteFile(dir / "brackwen.cnf", GoldenRecord());
      const Ran run = RunProgram(mode.args, mode.input, dir.path());
      if (n.stored >= 0) {
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(RunProgram({"--get", "BoxFore"}, "", dir.path()).out, std::to_string(n.stored) + "\n");
      } else {
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "brackwen-config: " + std::string(mode.source) + n.err + "\n");
      }
    }
    EXPECT_EQ(Validate(whole, dir.path()), n.stored >= 0 ? 0 : 1) << "the schema disagrees";
  }
  // Exactly from the text, never through a double, which would round
  // this one to 3; a validator that reads doubles cannot tell.
  const Ran close = RunProgram({"--set", "--json"}, "{\"BoxFore\": 3.0000000000000001}", dir.path());
  EXPECT_EQ(close.err, "brackwen-config: BoxFore: '3.0000000000000001' is not a whole number\n");
}

}  // namespace
}  // namespace brackwen::testing
