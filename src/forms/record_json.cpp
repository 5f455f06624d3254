// The JSON form of the record. Written here in record order; read through
// nlohmann's SAX parser, so no tree is built (nesting of any depth costs
// nothing) and every key is judged as it comes, repeated ones included.
#include "forms/record_json.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <utility>

#include "forms/field_names.h"
#include "forms/field_values.h"
#include "text/charset.h"
#include "text/number.h"
#include "text/utf8.h"

namespace brackwen {
namespace {

using Json = nlohmann::json;

// A line's bytes as the text they stand for: each its code page 437
// character, a control byte the code point of its number, the fill blanks
// dropped.
std::string LineText(const RecordLine& line) {
  size_t length = line.size();
  while (length > 0 && line[length - 1] == ' ') --length;
  std::string text;
  for (size_t i = 0; i < length; ++i) AppendUtf8(text, CodePageCharacter(static_cast<unsigned char>(line[i])));
  return text;
}

// The SAX events of one record object. Returning false stops the parse at
// the first fault, which `what` then holds.
class RecordSax {
 public:
  explicit RecordSax(bool all) : all_(all) {}
  // After a whole parse: the fields, or the fault, which `what` then holds.
  Result<FieldChanges> Changes() {
    if (const Status all = AllFieldsGiven(given_); what_.empty() && all_ && !all.ok()) what_ = all.error();
    if (!what_.empty()) return Status::Failed(what_);
    return FieldChanges{record_, given_};
  }
  const std::string& what() const { return what_; }
  bool keyed() const { return keyed_; }

  bool null() { return Value("null"); }
  bool boolean(bool value) { return Value(value ? "true" : "false"); }
  bool number_integer(Json::number_integer_t value) { return Number(std::to_string(value)); }
  bool number_unsigned(Json::number_unsigned_t value) { return Number(std::to_string(value)); }
  bool number_float(Json::number_float_t, const std::string& text) { return Number(text); }
  bool string(std::string& value) {
    if (depth_ == 1 && field_ && field_->line) return Text(value);
    return Value(Json(value).dump());
  }
  bool binary(Json::binary_t&) { return Value("binary"); }
  bool start_object(std::size_t) {
    if (depth_++ == 0) return true;
    return Value("{...}");
  }
  bool end_object() {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) {
    if (depth_ == 0) return Fail("not a JSON object (a record is one object of its fields)");
    return Value("[...]");
  }
  bool end_array() { return true; }
  bool key(std::string& name) {
    field_ = FindField(name);
    if (!field_) {
      std::string what = Printable(name) + ": not a field of the record";
      if (const std::string_view close = CloseFieldName(name); !close.empty()) {
        what += " (did you mean " + std::string(close) + "?)";
      }
      return Fail(what, true);
    }
    bool& given = given_[static_cast<size_t>(field_ - kRecordFields.data())];
    if (given) return Fail(name + ": given twice", true);
    given = true;
    return true;
  }
  bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& error) {
    // Valid JSON whose number no double holds (1e400): a value out of
    // range, for the field to name, not a fault of the syntax.
    constexpr int kNumberOverflow = 406;
    if (what_.empty() && error.id == kNumberOverflow && depth_ == 1 && field_) return Number(token);
    if (what_.empty()) {
      // nlohmann counts the bytes read, the faulty one included.
      what_ = "not JSON (at offset " + std::to_string(position > 0 ? position - 1 : 0) + ")";
    }
    return false;
  }

 private:
  bool Fail(std::string what, bool keyed = false) {
    what_ = std::move(what);
    keyed_ = keyed;
    return false;
  }
  // A value that is neither a number nor a string where the field wants it.
  bool Value(const std::string& shown) {
    if (depth_ == 0) return Fail("not a JSON object (a record is one object of its fields)");
    const std::string name(field_->name);
    if (field_->number) return Fail(name + ": " + Quoted(shown) + " is not a whole number", true);
    return Fail(name + ": " + Quoted(shown) + " is not a text (a text is a JSON string)", true);
  }
  // A number judged by its value, as the schema's integer is: 3.0 and 1e1
  // are whole, 1.5 is not; one past the range is named as it was written.
  bool Number(const std::string& text) {
    if (depth_ == 0) return Fail("not a JSON object (a record is one object of its fields)");
    if (!field_->number) return Value(text);
    const std::optional<std::string> whole = WholeValue(text);
    if (!whole) return Value(text);
    std::int16_t value = 0;
    if (!ParseNumber(*whole, &value) || !InRange(*field_, value)) {
      const std::optional<std::string> plain = WholeNumber(text);  // as written, less its zeros
      return Fail(std::string(field_->name) + ": " + NotInRange(*field_, Cut(plain ? *plain : text)), true);
    }
    record_.*field_->number = value;
    return true;
  }
  bool Text(const std::string& value) {
    static const Charset utf8("UTF-8");
    std::string bytes;
    for (size_t i = 0; i < value.size();) {
      char32_t code = 0;
      const size_t length = DecodeUtf8(std::string_view(value).substr(i), &code);
      const std::string character = value.substr(i, length ? length : 1);
      if (code < 0x20 || code == 0x7f) {
        bytes += static_cast<char>(code);  // a control byte is its own code point
      } else if (const std::optional<unsigned char> byte = utf8.ToRecord(character)) {
        bytes += static_cast<char>(*byte);
      } else {
        std::string what = ControlGlyphFault(Printable(character), code, "\\u00");
        if (what.empty()) what = "'" + Printable(character) + "' is not a character of code page 437";
        return Fail(std::string(field_->name) + ": " + what, true);
      }
      if (bytes.size() > kLineLength) {
        return Fail(std::string(field_->name) + ": more than " + std::to_string(kLineLength) + " characters", true);
      }
      i += length ? length : 1;
    }
    record_.*field_->line = ConfigRecord::MakeLine(bytes);
    return true;
  }

  ConfigRecord record_;
  std::array<bool, kRecordFields.size()> given_{};
  const RecordField* field_ = nullptr;
  int depth_ = 0;
  bool all_;
  bool keyed_ = false;
  std::string what_;
};

// A JSON read that starts like a line of the text: the other form was meant.
bool LooksLikeTextLine(std::string_view input) {
  const size_t start = input.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return false;
  if (input[start] == '#') return true;
  size_t end = start;
  while (end < input.size() && std::isalnum(static_cast<unsigned char>(input[end]))) ++end;
  if (end == start) return false;
  const size_t equals = input.find_first_not_of(" \t", end);
  return equals != std::string_view::npos && input[equals] == '=';
}

}  // namespace

std::string JsonString(std::string_view text) {
  const std::string dumped = Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
  // nlohmann writes \n, \t and the like short, and 0x7f as it is; the
  // record's form writes every control as the code point of its number.
  std::string out;
  for (size_t i = 0; i < dumped.size(); ++i) {
    if (dumped[i] == '\x7f') {
      out += "\\u007f";
    } else if (dumped[i] != '\\') {
      out += dumped[i];
    } else {
      const char escaped = dumped[++i];  // nlohmann never ends on a lone backslash
      const size_t short_form = std::string_view("btnfr").find(escaped);
      if (short_form == std::string_view::npos) {
        out.append({'\\', escaped});  // \" \\ \u00XX as they are
      } else {
        char code[8];
        std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>("\b\t\n\f\r"[short_form]));
        out += code;
      }
    }
  }
  return out;
}

JsonObject& JsonObject::Add(std::string_view key, std::string_view json) {
  if (out_.size() > 1) out_ += ", ";
  out_ += JsonString(key);
  out_ += ": ";
  out_ += json;
  return *this;
}

std::string JsonArray(const std::vector<std::string>& values) {
  std::string out = "[";
  for (const std::string& value : values) {
    if (out.size() > 1) out += ", ";
    out += value;
  }
  return out + "]";
}

std::string FieldJson(const ConfigRecord& record, const RecordField& field) {
  if (field.number) return std::to_string(record.*field.number);
  return JsonString(LineText(record.*field.line));
}

std::string RecordToJson(const ConfigRecord& record, std::span<const RecordField* const> fields) {
  JsonObject object;
  for (const RecordField& field : kRecordFields) {
    if (!fields.empty() && std::find(fields.begin(), fields.end(), &field) == fields.end()) continue;
    object.Add(field.name, FieldJson(record, field));
  }
  return object.Text();
}

bool JsonReader::Feed(std::string_view bytes) {
  if (too_long_) return false;
  if (input_.size() + bytes.size() > kMaxJson) {
    too_long_ = true;
    return false;
  }
  input_ += bytes;
  return true;
}

Result<ConfigRecord, TextFault> JsonReader::Finish() {
  Result<FieldChanges, TextFault> changes = FinishChanges();
  if (!changes.ok()) return changes.fault();
  return changes->values;
}

Result<FieldChanges, TextFault> JsonReader::FinishChanges() {
  if (too_long_) return TextFault{0, "too long (over " + std::to_string(kMaxJson) + " bytes)"};
  // Nothing but blanks gives no field, as an empty text does.
  if (input_.find_first_not_of(" \t\r\n") == std::string::npos) return TextFault{0, "empty (no field)"};
  RecordSax sax(keys_ == Keys::kAll);
  const bool parsed = Json::sax_parse(input_, &sax);
  if (parsed) {
    if (Result<FieldChanges> changes = sax.Changes(); changes.ok()) return *changes;
  }
  TextFault fault{0, sax.what().empty() ? "not JSON" : sax.what(), sax.keyed()};
  if (!parsed && !sax.keyed() && LooksLikeTextLine(input_)) fault.what += "; drop --json";
  return fault;
}

}  // namespace brackwen
