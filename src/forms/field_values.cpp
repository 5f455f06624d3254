// A value's text undone: quotes, escapes, UTF-8 to code page 437, numbers
// in their ranges.
#include "forms/field_values.h"

#include <optional>

#include "text/charset.h"
#include "text/number.h"
#include "text/utf8.h"

namespace brackwen {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Where the text that opens with a quote at `value[0]` is closed: the
// first quote without a backslash before it; npos when it never is.
size_t ClosingQuote(std::string_view value) {
  for (size_t i = 1; i < value.size(); ++i) {
    if (value[i] == '\\') {
      ++i;
    } else if (value[i] == '"') {
      return i;
    }
  }
  return std::string_view::npos;
}

// A text's escapes undone and its characters turned into code page bytes,
// or why it cannot be. `bare_quotes`: a quote stands for itself, as in an
// unquoted value.
Result<std::string> Unescape(std::string_view value, bool bare_quotes) {
  static const Charset utf8("UTF-8");
  std::string bytes;
  for (size_t i = 0; i < value.size();) {
    const char c = value[i];
    if (c == '"' && !bare_quotes) {
      return Status::Failed("a quote inside the text is written \\\"");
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
        return Status::Failed("unknown escape; only \\\", \\\\ and \\xHH are known");
      }
    } else {
      char32_t code = 0;
      const size_t length = DecodeUtf8(value.substr(i), &code);
      if (length == 0) {
        return Status::Failed("not valid UTF-8");
      }
      const std::string_view character = value.substr(i, length);
      const std::optional<unsigned char> byte = utf8.ToRecord(character);
      if (!byte) {
        std::string what = ControlGlyphFault(character, code, "\\x");
        if (what.empty()) {
          what = std::string("'") + std::string(character) +
                 "' is not a character of code page 437 (a control character is written \\xHH)";
        }
        return Status::Failed(what);
      }
      bytes += static_cast<char>(*byte);
      i += length;
    }
    if (bytes.size() > kLineLength) {
      return Status::Failed("more than " + std::to_string(kLineLength) + " characters");
    }
  }
  return bytes;
}

// A quoted text, as a line of the text gives it.
Result<std::string> Unquote(std::string_view value) {
  const size_t close = value.empty() || value.front() != '"' ? std::string_view::npos : ClosingQuote(value);
  if (close == std::string_view::npos) return Status::Failed("a text goes in double quotes");
  if (close + 1 < value.size()) {
    // `"a"b"` is a quote left unescaped; `"a" b` is something after the text.
    return Status::Failed(value.back() == '"' ? "a quote inside the text is written \\\""
                                              : "unexpected text after the closing quote");
  }
  return Unescape(value.substr(1, close - 1), false);
}

}  // namespace

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

Status SetField(ConfigRecord& record, const RecordField& field, std::string_view value, TextForm form) {
  const bool loose = form == TextForm::kLoose;
  const std::string name(field.name);
  if (field.number) {
    // A comment may follow a number: `FillChar = 177  # ▒`, as shown.
    if (!loose) value = Trim(value.substr(0, value.find('#')));
    const std::optional<std::string> whole = WholeNumber(value);
    if (!whole) return Status::Failed(name + ": " + Quoted(value) + " is not a whole number");
    std::int16_t number = 0;
    if (!ParseNumber(*whole, &number) || !InRange(field, number)) {
      return Status::Failed(name + ": " + NotInRange(field, Cut(*whole)));
    }
    record.*field.number = number;
    return Status::Ok();
  }
  const bool bare = loose && !(value.size() >= 2 && value.front() == '"' && value.back() == '"');
  const Result<std::string> bytes = bare ? Unescape(value, true) : Unquote(value);
  if (!bytes.ok()) return Status::Failed(name + ": " + bytes.error());
  record.*field.line = ConfigRecord::MakeLine(*bytes);
  return Status::Ok();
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

}  // namespace brackwen
