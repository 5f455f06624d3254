// --schema: the JSON Schema (draft 2020-12) of the record's JSON object,
// made from the field table as --help and the completions are, so a site's
// JSON can be checked before it reaches a host, and the module learns the
// fields from the program itself.
#include <cstdio>
#include <string>

#include "dialogue/dialogue.h"
#include "forms/record_json.h"
#include "modes/entry_points.h"
#include "record/config_record.h"
#include "text/charset.h"

namespace brackwen {
namespace {

// "\\u00c7": a character written as the regular expression's own escape, so
// the pattern stays ASCII whatever reads it.
std::string Escaped(char32_t code) {
  char escape[16];
  std::snprintf(escape, sizeof escape, "\\\\u%04x", static_cast<unsigned>(code));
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

// The schema describes each field by the prompt the dialogue asks for it
// with. The field table holds those words; the prompts, padded to place
// the entry, repeat them and must not drift.
constexpr bool PromptsAreTheDescriptions() {
  for (const Field& field : FieldTable) {
    std::string_view prompt = field.prompt;
    while (!prompt.empty() && (prompt.back() == ':' || prompt.back() == ' ')) prompt.remove_suffix(1);
    if (prompt != field.record->description) return false;
  }
  return true;
}
static_assert(PromptsAreTheDescriptions(), "each prompt is its field's description, padded");

}  // namespace

int SchemaMode(const CommandLine& line) {
  if (const EndNow end = OperandsBetween(line, 0, 0)) return *end;
  std::string properties;
  std::string required;
  for (const RecordField& field : kRecordFields) {
    const std::string name = JsonString(field.name);
    if (!properties.empty()) {
      properties += ", ";
      required += ", ";
    }
    required += name;
    properties += name + ": {\"description\": " + JsonString(field.description);
    if (field.number) {
      properties += ", \"type\": \"integer\", \"minimum\": " + std::to_string(field.low) +
                    ", \"maximum\": " + std::to_string(field.high) + "}";
    } else {
      properties += ", \"type\": \"string\", \"maxLength\": " + std::to_string(kLineLength) + ", \"pattern\": \"" +
                    TextPattern() + "\"}";
    }
  }
  const std::string schema =
      "{\"$schema\": \"https://json-schema.org/draft/2020-12/schema\", \"title\": \"brackwen.cnf\", "
      "\"description\": \"The eleven fields of a Brackwen record, as brackwen-config --show --json prints them\", "
      "\"type\": \"object\", \"properties\": {" +
      properties + "}, \"required\": [" + required + "], \"additionalProperties\": false}\n";
  std::fwrite(schema.data(), 1, schema.size(), stdout);
  return Flushed(0);
}

}  // namespace brackwen
