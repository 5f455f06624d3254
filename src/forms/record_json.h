// The record as JSON, for configuration management: one object of the
// eleven fields in record order, numbers as integers, texts as strings
// (each byte its code page 437 character, a control byte the code point of
// its number, the fill blanks dropped). Read back by the same mapping with
// the text's checks and, where they can be, its words.
#ifndef BRACKWEN_FORMS_RECORD_JSON_H_
#define BRACKWEN_FORMS_RECORD_JSON_H_

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "forms/text_reader.h"
#include "record/config_record.h"

namespace brackwen {

// The most JSON a reader takes: a record's object is some 300 bytes.
inline constexpr size_t kMaxJson = size_t{64} * 1024;

// Any text as a JSON string, written by nlohmann: a byte that is not UTF-8
// as U+FFFD, and every control character (0x7f too) as \u00XX, as the
// record's form has them.
std::string JsonString(std::string_view text);

// The one way the program writes a JSON object: keys in the order they are
// added, values already JSON, on one line as `{"key": value, "next":
// value}`. That spacing is the program's own: nlohmann writes either no
// blanks or an indented tree, and the records the documents show, which
// scripts and people read alike, have these.
class JsonObject {
 public:
  JsonObject& Add(std::string_view key, std::string_view json);
  JsonObject& AddString(std::string_view key, std::string_view text) { return Add(key, JsonString(text)); }
  JsonObject& AddBool(std::string_view key, bool value) { return Add(key, value ? "true" : "false"); }
  // The object, without a newline.
  std::string Text() const { return out_ + "}"; }

 private:
  std::string out_ = "{";
};

// Values already JSON as one array, `[a, b]`, in the objects' spacing.
std::string JsonArray(const std::vector<std::string>& values);

// One object on one line, no newline, of `fields` (all eleven when empty)
// in record order.
std::string RecordToJson(const ConfigRecord& record, std::span<const RecordField* const> fields = {});
// One field's value as JSON: a number, or a string.
std::string FieldJson(const ConfigRecord& record, const RecordField& field);

// Reads one record object, fed bytes as they arrive. Each of the eleven
// names exactly once; an unknown or repeated key, a number that is not JSON
// integer syntax, a text the record cannot hold, anything after the object
// are faults naming the key where there is one.
class JsonReader {
 public:
  // kAll: a whole record, each of the eleven names once. kSome: the fields
  // to change, any of them once each.
  enum class Keys { kAll, kSome };
  explicit JsonReader(Keys keys = Keys::kAll) : keys_(keys) {}

  // False once the input is longer than kMaxJson: nothing more need be read.
  bool Feed(std::string_view bytes);
  Result<ConfigRecord, TextFault> Finish();
  // The same for kSome: the fields given and their values.
  Result<FieldChanges, TextFault> FinishChanges();

 private:
  Keys keys_;
  std::string input_;
  bool too_long_ = false;
};

// The record from a whole JSON text in memory.
inline Result<ConfigRecord, TextFault> ParseRecordJson(std::string_view json) { return ReadWhole<JsonReader>(json); }

}  // namespace brackwen

#endif  // BRACKWEN_FORMS_RECORD_JSON_H_
