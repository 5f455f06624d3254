// The writer of the record's text.
#include "forms/text_writer.h"

#include <cstdio>

namespace brackwen {
namespace {

// A line's text without its fill blanks, with the escapes, not quoted.
std::string Escaped(const RecordLine& line, const Charset& charset) {
  size_t length = line.size();
  while (length > 0 && line[length - 1] == ' ') --length;  // the fill blanks
  const bool utf8 = charset.IsUtf8();
  std::string out;
  for (size_t i = 0; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += static_cast<char>(byte);
      continue;
    }
    if (byte >= 0x20 && byte < 0x7f) {
      out += static_cast<char>(byte);
      continue;
    }
    if (byte >= 0x80 && utf8) {
      if (const auto shown = charset.Character(byte)) {
        out += *shown;
        continue;
      }
    }
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\x%02x", byte);
    out += escape;
  }
  return out;
}

}  // namespace

std::string FieldValue(const ConfigRecord& record, const RecordField& field, const Charset& charset, bool quoted) {
  if (field.number) return std::to_string(record.*field.number);
  const std::string text = Escaped(record.*field.line, charset);
  return quoted ? "\"" + text + "\"" : text;
}

std::string RecordToText(const ConfigRecord& record, const Charset& charset) {
  std::string out;
  for (const RecordField& field : kRecordFields) {
    out += std::string(field.name) + " = " + FieldValue(record, field, charset);
    // The text is UTF-8, so only a UTF-8 glyph may stand in its comment.
    const int code = field.kind == FieldKind::kCharacter ? record.*field.number : 0;
    if (code > 0x20 && code <= 0xff && code != 0x7f && charset.IsUtf8()) {
      // What the number looks like, where the encoding can show it.
      if (const auto glyph = charset.Character(static_cast<unsigned char>(code))) {
        out += "  # " + std::string(*glyph);
      }
    }
    out += '\n';
  }
  return out;
}

std::string RecordTemplate() {
  std::string text = "# A new record: give every field a value.\n";
  for (const RecordField& field : kRecordFields) {
    if (field.number) {
      text +=
          std::string(field.name) + " =   # " + std::to_string(field.low) + " to " + std::to_string(field.high) + "\n";
    } else {
      if (field.line == &ConfigRecord::Line1) {
        text += "# Each line: up to " + std::to_string(kLineLength) + " characters in double quotes.\n";
      }
      text += std::string(field.name) + " = \"\"\n";
    }
  }
  return text;
}

}  // namespace brackwen
