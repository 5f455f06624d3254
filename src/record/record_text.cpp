// The record as text: one writer and one reader, so that whatever the
// writer gives, the reader takes back to the same 174 bytes.
#include "record/record_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "text/number.h"
#include "text/utf8.h"

namespace brackwen {
namespace {

constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Only the tail loses a '\r', so a line ending in CRLF comes out clean while a '\r' anywhere else
// stays and is judged as part of the text. The result is a view into the caller's text, not a
// copy.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// A line's text without its fill blanks, with the escapes, not quoted.
std::string Escaped(const RecordLine& line, const Charset& charset) {
  // Only trailing spaces go; leading and inner ones are part of the text. A space typed at the end
  // cannot be told from a fill blank, so it is dropped too.
  size_t length = line.size();
  while (length > 0 && line[length - 1] == ' ') --length;  // the fill blanks
  const bool utf8 = charset.IsUtf8();
  std::string out;
  for (size_t i = 0; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    // ClosingQuote and Unescape rely on these two being escaped: a bare quote would end the text
    // early, and a bare backslash would swallow the character after it.
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += static_cast<char>(byte);
      continue;
    }
    if (byte >= 0x20 && byte < 0x7f) {
      out += static_cast<char>(byte);
      continue;
    }
    // With any other charset the glyph's bytes would not be UTF-8, which the reader demands, so
    // the byte falls through to its escape: 177 gives ▒ in UTF-8 and \xb1 elsewhere.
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

// The value 0 to 15, or -1 for any other character; Unescape tests for that before it combines two
// digits.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Where the text that opens with a quote at `value[0]` is closed: the
// first quote without a backslash before it; npos when it never is.
size_t ClosingQuote(std::string_view value) {
  // Starts behind the opening quote. A backslash takes the next character with it, so in `"a\"b"`
  // the quote at 3 is passed over and the one at 5 is returned; a backslash at the very end runs
  // the loop out and gives npos.
  for (size_t i = 1; i < value.size(); ++i) {
    if (value[i] == '\\') {
      ++i;
    } else if (value[i] == '"') {
      return i;
    }
  }
  return std::string_view::npos;
}

// A text's escapes undone and its characters turned into code page bytes;
// an empty optional and *what when it cannot be. `bare_quotes`: a quote
// stands for itself, as in an unquoted value.
std::optional<std::string> Unescape(std::string_view value, bool bare_quotes, std::string* what) {
  // Built once, at the first call. The text is read as UTF-8 whatever charset the output is shown
  // in.
  static const Charset utf8("UTF-8");
  std::string bytes;
  // No step in the loop's head: each branch moves `i` by what it consumed, 1 to 4 bytes.
  for (size_t i = 0; i < value.size();) {
    const char c = value[i];
    if (c == '"' && !bare_quotes) {
      *what = "a quote inside the text is written \\\"";
      return std::nullopt;
    }
    if (c == '\\') {
      // The length is tested before each look ahead, so a lone backslash at the end, or \x with
      // one digit, ends as an unknown escape instead of a read past the view.
      if (i + 1 < value.size() && (value[i + 1] == '"' || value[i + 1] == '\\')) {
        bytes += value[i + 1];
        i += 2;
      } else if (i + 3 < value.size() && value[i + 1] == 'x' && HexDigit(value[i + 2]) >= 0 &&
                 HexDigit(value[i + 3]) >= 0) {
        // The byte goes in as it is, without the code page lookup, which is how control bytes can
        // be written at all: \xb1 is 11 * 16 + 1 = 177.
        bytes += static_cast<char>(HexDigit(value[i + 2]) * 16 + HexDigit(value[i + 3]));
        i += 4;
      } else {
        *what = "unknown escape; only \\\", \\\\ and \\xHH are known";
        return std::nullopt;
      }
    } else {
      char32_t code = 0;
      const size_t length = DecodeUtf8(value.substr(i), &code);
      if (length == 0) {
        *what = "not valid UTF-8";
        return std::nullopt;
      }
      const std::string_view character = value.substr(i, length);
      const std::optional<unsigned char> byte = utf8.ToRecord(character);
      if (!byte) {
        *what = ControlGlyphFault(character, code, "\\x");
        if (what->empty()) {
          *what = std::string("'") + std::string(character) +
                  "' is not a character of code page 437 (a control character is written \\xHH)";
        }
        return std::nullopt;
      }
      bytes += static_cast<char>(*byte);
      i += length;
    }
    // Counts code page bytes, not UTF-8 ones: ▒ is three bytes in the text and one here. Asked
    // after each character, so `bytes` never grows more than one past the limit.
    if (bytes.size() > kLineLength) {
      *what = "more than " + std::to_string(kLineLength) + " characters";
      return std::nullopt;
    }
  }
  return bytes;
}

// A quoted text, as a line of the text gives it.
std::optional<std::string> Unquote(std::string_view value, std::string* what) {
  // An empty value, one without an opening quote and one never closed all end as npos and share
  // one message.
  const size_t close = value.empty() || value.front() != '"' ? std::string_view::npos : ClosingQuote(value);
  if (close == std::string_view::npos) {
    *what = "a text goes in double quotes";
    return std::nullopt;
  }
  if (close + 1 < value.size()) {
    // `"a"b"` is a quote left unescaped; `"a" b` is something after the text.
    if (value.back() == '"') {
      *what = "a quote inside the text is written \\\"";
    } else {
      *what = "unexpected text after the closing quote";
    }
    return std::nullopt;
  }
  return Unescape(value.substr(1, close - 1), false, what);
}

// The edit distance (insert, drop or replace one character), with case ignored. One row is kept
// instead of the whole table: after turn `i`, row[j] is the distance from a's first `i` characters
// to b's first `j`.
size_t Distance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // The old row[j] is needed once more, as the diagonal of the next column, so it is saved
      // before it is overwritten.
      const size_t above = row[j];
      const bool same =
          std::tolower(static_cast<unsigned char>(a[i - 1])) == std::tolower(static_cast<unsigned char>(b[j - 1]));
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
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
    if (field.number == &ConfigRecord::FillChar && charset.IsUtf8() && record.FillChar > 0x20 &&
        record.FillChar <= 0xff && record.FillChar != 0x7f) {
      // What the number looks like, where the encoding can show it.
      if (const auto glyph = charset.Character(static_cast<unsigned char>(record.FillChar))) {
        // SetField cuts a number's value at the '#', so this comment does not keep the line from
        // being read back.
        out += "  # " + std::string(*glyph);
      }
    }
    out += '\n';
  }
  return out;
}

// Compares the values as printed, one line for each field that differs; an empty result means
// there is nothing to show.
std::string DiffLines(const std::optional<ConfigRecord>& before, const ConfigRecord& after, const Charset& charset) {
  std::string out;
  for (const RecordField& field : kRecordFields) {
    const std::string new_value = FieldValue(after, field, charset);
    const std::string old_value = before ? FieldValue(*before, field, charset) : "(none)";
    if (old_value != new_value) out += std::string(field.name) + ": " + old_value + " -> " + new_value + "\n";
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

// Matches exactly, case included. The pointer leads into kRecordFields itself, which
// TextReader::Line needs to work out the field's index.
const RecordField* FindField(std::string_view name) {
  for (const RecordField& field : kRecordFields) {
    if (field.name == name) return &field;
  }
  return nullptr;
}

std::string_view CloseFieldName(std::string_view name) {
  std::string_view best;
  size_t best_distance = 3;  // a letter or two off, or the case alone
  for (const RecordField& field : kRecordFields) {
    const size_t distance = Distance(name, field.name);
    // Strictly less: at most two edits are accepted, and of two equally close names the earlier in
    // the table wins. With none close enough the result stays empty.
    if (distance < best_distance) {
      best = field.name;
      best_distance = distance;
    }
  }
  return best;
}

std::string UnknownField(std::string_view name) {
  std::string message = "unknown field '" + std::string(name) + "'";
  if (const std::string_view close = CloseFieldName(name); !close.empty()) {
    message += " (did you mean " + std::string(close) + "?)";
  }
  return message;
}

// `record` is written only once the value has passed every check, so on false it is as it was, and
// *what holds the fault with the field's name in front.
bool SetField(ConfigRecord& record, const RecordField& field, std::string_view value, TextForm form,
              std::string* what) {
  const bool loose = form == TextForm::kLoose;
  const std::string name(field.name);
  if (field.number) {
    // A comment may follow a number: `FillChar = 177  # ▒`, as shown.
    if (!loose) value = Trim(value.substr(0, value.find('#')));
    const std::optional<std::string> whole = WholeNumber(value);
    if (!whole) {
      *what = name + ": '" + std::string(value) + "' is not a whole number";
      return false;
    }
    std::int16_t number = 0;
    if (!ParseNumber(*whole, &number) || !InRange(field, number)) {
      *what = name + ": " + NotInRange(field, *whole);
      return false;
    }
    record.*field.number = number;
    return true;
  }
  std::optional<std::string> bytes;
  // A loose value counts as quoted only with a quote at both ends; `"abc` or a single quote alone
  // is taken literally.
  if (loose && !(value.size() >= 2 && value.front() == '"' && value.back() == '"')) {
    bytes = Unescape(value, true, what);
  } else {
    bytes = Unquote(value, what);
  }
  if (!bytes) {
    *what = name + ": " + *what;
    return false;
  }
  record.*field.line = ConfigRecord::MakeLine(*bytes);
  return true;
}

std::string TextFault::Message(const std::string& name) const {
  return line > 0 ? name + ":" + std::to_string(line) + ": " + what : name + ": " + what;
}

// Returns false so that callers can report and give up in one statement. The failure is final:
// Feed takes no further bytes and Finish gives no record.
bool TextReader::Fail(std::string what, int line) {
  failed_ = true;
  fault_.line = line;
  fault_.what = std::move(what);
  return false;
}

// The pieces may be cut anywhere, even inside a character, since the unfinished line is kept
// between calls.
bool TextReader::Feed(std::string_view bytes) {
  for (const char byte : bytes) {
    if (failed_) return false;
    if (!Take(byte)) return false;
  }
  return !failed_;
}

bool TextReader::Take(char byte) {
  if (head_.size() < kRecordSize) head_ += byte;
  ++offset_;
  if (nul_at_) {
    // Read on only as far as it takes to tell a record's bytes.
    return head_.size() < kRecordSize || NulFault();
  }
  if (byte == '\0') {
    // `offset_` already counts this byte, hence the 1 taken off. A NUL at offset 10 is reported
    // once the head is full; one behind the head is reported at once.
    nul_at_ = offset_ - 1;
    return head_.size() < kRecordSize || NulFault();
  }
  if (byte == '\n') {
    ++line_number_;
    // CheckUtf8 lets an unfinished character pass, but none can go on past the newline, so bytes
    // still unjudged here are a fault. Line sees only text that is wholly valid.
    const bool ok =
        CheckUtf8() && (utf8_checked_ == line_.size() || Fail("not valid UTF-8", line_number_)) && Line(line_);
    line_.clear();
    utf8_checked_ = 0;
    return ok;
  }
  // Asked before the byte is added, so `line_` stays bounded whatever is fed. The newline was
  // handled above, so a line of exactly kMaxTextLine bytes is accepted.
  if (line_.size() == kMaxTextLine) {
    return Fail("a line longer than " + std::to_string(kMaxTextLine) + " bytes", line_number_ + 1);
  }
  line_ += byte;
  return CheckUtf8();
}

// Judges the bytes of the line that are complete characters; a character
// still arriving waits for its next byte.
bool TextReader::CheckUtf8() {
  while (utf8_checked_ < line_.size()) {
    const std::string_view rest = std::string_view(line_).substr(utf8_checked_);
    char32_t code = 0;
    if (const size_t length = DecodeUtf8(rest, &code); length > 0) {
      utf8_checked_ += length;
      continue;
    }
    if (Utf8Incomplete(rest)) return true;
    // Name the field where the line has one, as a value's other faults do.
    std::string what = "not valid UTF-8";
    const std::string_view line = line_;
    // Only when the '=' lies in the part already judged does the bad byte belong to the value.
    if (const size_t equals = line.find('='); equals != std::string_view::npos && equals < utf8_checked_) {
      if (const RecordField* field = FindField(Trim(line.substr(0, equals))))
        what = std::string(field->name) + ": " + what;
    }
    return Fail(what, line_number_ + 1);
  }
  return true;
}

bool TextReader::NulFault() {
  std::string what = "not text (a NUL byte at offset " + std::to_string(*nul_at_) + ")";
  if (head_.size() == kRecordSize &&
      RecordProblems(ConfigRecord::FromBytes(reinterpret_cast<const unsigned char*>(head_.data()))).empty()) {
    what += "; it looks like a record, which --show prints as text";
  }
  return Fail(std::move(what), 0);
}

bool TextReader::Line(std::string_view text) {
  // Must come before the name is looked up, or the mark would be taken as part of it.
  if (line_number_ == 1 && text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  const std::string_view line = Trim(text);
  if (line.empty() || line.front() == '#') return true;
  auto fail = [this](std::string what) { return Fail(std::move(what), line_number_); };
  // The first '=' divides the line, so a text value may hold more of them.
  const size_t equals = line.find('=');
  // A JSON object read as text: the other form was meant.
  if (equals == std::string_view::npos)
    return fail(line.front() == '{' ? "expected Name = value (add --json)" : "expected Name = value");
  const std::string_view name = Trim(line.substr(0, equals));
  const RecordField* field = FindField(name);
  if (!field) return fail(UnknownField(name));
  const auto index = static_cast<size_t>(field - kRecordFields.data());
  // Lines count from 1, so 0 means not given yet.
  if (given_on_[index] != 0) {
    return fail(std::string(name) + " is given again; it was given on line " + std::to_string(given_on_[index]));
  }
  given_on_[index] = line_number_;
  std::string what;
  if (!SetField(record_, *field, Trim(line.substr(equals + 1)), TextForm::kQuoted, &what)) return fail(what);
  return true;
}

std::optional<ConfigRecord> TextReader::Finish() {
  if (failed_) return std::nullopt;
  // The input ended before the head was full, so Take never reported the NUL.
  if (nul_at_) {
    NulFault();
    return std::nullopt;
  }
  // The last line needs no newline.
  if (!line_.empty()) {
    // A newline that was not in the input sends the last line through the same checks as the
    // others; the count of bytes is then put right.
    if (!Take('\n')) return std::nullopt;
    --offset_;
  }
  std::array<bool, kRecordFields.size()> given{};
  for (size_t index = 0; index < given.size(); ++index) given[index] = given_on_[index] != 0;
  if (std::string not_given = FieldsNotGiven(given); !not_given.empty()) {
    Fail(std::move(not_given), 0);
    return std::nullopt;
  }
  return record_;
}

// Empty when every field was given. Otherwise the missing names in table order, or a message of
// its own when there was none at all.
std::string FieldsNotGiven(std::span<const bool> given) {
  std::string missing;
  bool any = false;
  for (size_t index = 0; index < given.size(); ++index) {
    if (given[index]) {
      any = true;
    } else {
      missing += (missing.empty() ? "" : ", ") + std::string(kRecordFields[index].name);
    }
  }
  if (!any) return "empty (no field)";
  return missing.empty() ? std::string() : "missing " + missing;
}

}  // namespace brackwen
