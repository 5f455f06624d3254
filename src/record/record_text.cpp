// The record as text: one writer and one reader, so that whatever the
// writer gives, the reader takes back to the same 174 bytes.
#include "record/record_text.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "console/number.h"

namespace brackwen {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

std::string Quoted(const RecordLine& line, Charset& charset) {
  size_t length = line.size();
  while (length > 0 && line[length - 1] == ' ') --length;  // the fill blanks
  const bool utf8 = charset.IsUtf8();
  std::string out = "\"";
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
  return out + "\"";
}

// How many bytes the UTF-8 character that starts with `lead` has; 0 when
// it is no lead byte.
size_t Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xe0) == 0xc0) return 2;
  if ((lead & 0xf0) == 0xe0) return 3;
  if ((lead & 0xf8) == 0xf0) return 4;
  return 0;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A quoted text, unescaped and turned into code page bytes; an empty
// optional and *what when it cannot be.
std::optional<std::string> Unquote(std::string_view value, std::string* what) {
  static Charset utf8("UTF-8");
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') {
    *what = "a text goes in double quotes";
    return std::nullopt;
  }
  value = value.substr(1, value.size() - 2);
  std::string bytes;
  for (size_t i = 0; i < value.size();) {
    const char c = value[i];
    if (c == '"') {
      *what = "a quote inside the text is written \\\"";
      return std::nullopt;
    }
    if (c == '\\') {
      if (i + 1 < value.size() && (value[i + 1] == '"' || value[i + 1] == '\\')) {
        bytes += value[i + 1];
        i += 2;
      } else if (i + 3 < value.size() && value[i + 1] == 'x' && HexDigit(value[i + 2]) >= 0 &&
                 HexDigit(value[i + 3]) >= 0) {
        bytes += static_cast<char>(HexDigit(value[i + 2]) * 16 + HexDigit(value[i + 3]));
        i += 4;
      } else {
        *what = "unknown escape; only \\\", \\\\ and \\xHH are known";
        return std::nullopt;
      }
    } else {
      const size_t length = Utf8Length(static_cast<unsigned char>(c));
      if (length == 0 || i + length > value.size()) {
        *what = "not valid UTF-8";
        return std::nullopt;
      }
      const std::string_view character = value.substr(i, length);
      const std::optional<unsigned char> byte = utf8.ToRecord(character);
      if (!byte) {
        *what = std::string("'") + std::string(character) +
                "' is not a character of code page 437 (a control character is written \\xHH)";
        return std::nullopt;
      }
      bytes += static_cast<char>(*byte);
      i += length;
    }
    if (bytes.size() > kLineLength) {
      *what = "more than " + std::to_string(kLineLength) + " characters";
      return std::nullopt;
    }
  }
  return bytes;
}

}  // namespace

std::string RecordToText(const ConfigRecord& record, Charset& charset) {
  std::string out;
  for (const RecordField& field : kRecordFields) {
    out += std::string(field.name) + " = ";
    out += field.number ? std::to_string(record.*field.number) : Quoted(record.*field.line, charset);
    out += '\n';
  }
  return out;
}

std::vector<std::string> RecordProblems(const ConfigRecord& record) {
  std::vector<std::string> problems;
  for (const RecordField& field : kRecordFields) {
    if (field.number && !InRange(field, record.*field.number)) {
      problems.push_back(std::string(field.name) + " is " + std::to_string(record.*field.number) + ", not " +
                         std::to_string(field.low) + " to " + std::to_string(field.high));
    }
  }
  return problems;
}

std::optional<ConfigRecord> RecordFromText(std::string_view text, TextFault* fault) {
  ConfigRecord record;
  std::array<int, kRecordFields.size()> given_on{};  // the line each field was given on, 0: not yet
  int line_number = 0;
  auto fail = [&](std::string what) {
    fault->line = std::max(line_number, 1);
    fault->what = std::move(what);
    return std::nullopt;
  };
  while (!text.empty()) {
    ++line_number;
    const size_t end = text.find('\n');
    const std::string_view line = Trim(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) return fail("expected Name = value");
    const std::string_view name = Trim(line.substr(0, equals));
    const std::string_view value = Trim(line.substr(equals + 1));
    size_t index = 0;
    while (index < kRecordFields.size() && kRecordFields[index].name != name) ++index;
    if (index == kRecordFields.size()) return fail("unknown field '" + std::string(name) + "'");
    const RecordField& field = kRecordFields[index];
    if (given_on[index] != 0) {
      return fail(std::string(name) + " is given again; it was given on line " + std::to_string(given_on[index]));
    }
    given_on[index] = line_number;
    if (field.number) {
      std::int16_t number = 0;
      if (!ParseNumber(value, &number)) {
        return fail(std::string(name) + ": '" + std::string(value) + "' is not a whole number");
      }
      if (!InRange(field, number)) {
        return fail(std::string(name) + ": " + std::to_string(number) + " is not " + std::to_string(field.low) +
                    " to " + std::to_string(field.high));
      }
      record.*field.number = number;
    } else {
      std::string what;
      const std::optional<std::string> bytes = Unquote(value, &what);
      if (!bytes) return fail(std::string(name) + ": " + what);
      record.*field.line = ConfigRecord::MakeLine(*bytes);
    }
  }
  for (size_t index = 0; index < kRecordFields.size(); ++index) {
    if (given_on[index] == 0) return fail(std::string(kRecordFields[index].name) + " is missing");
  }
  return record;
}

}  // namespace brackwen
