// --schema: the JSON Schema (draft 2020-12) of the record's JSON object,
// made from the field table as --help and the completions are, so a site's
// JSON can be checked before it reaches a host, and the module learns the
// fields from the program itself.
#include <cstdio>
#include <string>
#include <vector>

#include "forms/record_json.h"
#include "modes/entry_points.h"
#include "record/config_record.h"
#include "text/charset.h"

namespace brackwen {
namespace {

// "\u00c7": a character as the regular expression's own escape, so the
// pattern stays ASCII whatever reads it.
std::string Escaped(char32_t code) {
  char escape[16];
  std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(code));
  return escape;
}

// Every character a text can hold: ASCII with its controls (the JSON
// form's own way to give a control byte), then the code page's upper half.
std::string TextPattern() {
  std::string pattern = "^[" + Escaped(0) + "-" + Escaped(0x7f);
  for (unsigned byte = 0x80; byte < 0x100; ++byte)
    pattern += Escaped(CodePageCharacter(static_cast<unsigned char>(byte)));
  return pattern + "]*$";
}

// What one field may hold, in the words of the schema.
std::string FieldSchema(const RecordField& field) {
  JsonObject schema;
  schema.AddString("description", field.description);
  if (field.kind != FieldKind::kText) {
    schema.AddString("type", "integer")
        .Add("minimum", std::to_string(field.low))
        .Add("maximum", std::to_string(field.high));
  } else {
    schema.AddString("type", "string")
        .Add("maxLength", std::to_string(kLineLength))
        .AddString("pattern", TextPattern());
  }
  return schema.Text();
}

}  // namespace

int SchemaMode(const CommandLine& line) {
  if (const EndNow end = OperandsBetween(line, 0, 0)) return *end;
  JsonObject properties;
  std::vector<std::string> required;
  for (const RecordField& field : kRecordFields) {
    properties.Add(field.name, FieldSchema(field));
    required.push_back(JsonString(field.name));
  }
  const std::string schema =
      JsonObject()
          .AddString("$schema", "https://json-schema.org/draft/2020-12/schema")
          .AddString("title", "brackwen.cnf")
          .AddString("description", "The " + std::string(kFieldCountWord) +
                                        " fields of a Brackwen record, as brackwen-config --show --json prints them")
          .AddString("type", "object")
          .Add("properties", properties.Text())
          .Add("required", JsonArray(required))
          .AddBool("additionalProperties", false)
          .Text() +
      "\n";
  std::fwrite(schema.data(), 1, schema.size(), stdout);
  return Flushed(0);
}

}  // namespace brackwen
