// The record as text, for scripts, version control and diffs: eleven lines
// `Name = value` in file order. Numbers in decimal; texts in double quotes
// without their fill blanks, with \" \\ and \xHH escapes, and in a UTF-8
// locale the code page's characters as themselves.
#ifndef BRACKWEN_RECORD_RECORD_TEXT_H_
#define BRACKWEN_RECORD_RECORD_TEXT_H_

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "record/config_record.h"
#include "text/charset.h"

namespace brackwen {

// The longest line the reader takes; a record's lines are some 60 bytes.
inline constexpr size_t kMaxTextLine = 4096;

// The eleven lines, each ended with a newline. `charset` is the encoding
// the text is for: only a UTF-8 one shows bytes from 0x80 as characters,
// and the fill character's glyph follows its number as a comment where the
// encoding can show it.
std::string RecordToText(const ConfigRecord& record, const Charset& charset);

// One field's value as the text shows it: a number, or a text in quotes.
// Without the quotes for `--get`.
std::string FieldValue(const ConfigRecord& record, const RecordField& field, const Charset& charset,
                       bool quoted = true);

// What is not valid in a record: one line per number outside its range.
std::vector<std::string> RecordProblems(const ConfigRecord& record);

// The field of that name, or nullptr; and the name it was probably meant to
// be (a different case, a letter or two off), or an empty view.
const RecordField* FindField(std::string_view name);
std::string_view CloseFieldName(std::string_view name);
// "unknown field 'Boxfore' (did you mean BoxFore?)"
std::string UnknownField(std::string_view name);

// Sets one field from a value in the form the text gives it. `loose`: a
// text may go without its quotes, taken exactly as it stands (escapes
// still apply), as `--set` takes it. *what says why it cannot be.
bool SetField(ConfigRecord& record, const RecordField& field, std::string_view value, bool loose, std::string* what);

struct TextFault {
  int line = 0;  // 0: the fault is not on one line (fields missing)
  std::string what;
};

// Reads the text back line by line (UTF-8, in any locale): blank lines and
// # lines are skipped, each field is given once, in any order; a UTF-8
// byte-order mark at the start is skipped. Memory does not grow with the
// number of lines.
class TextReader {
 public:
  // One line, without its newline. False once the text has a fault.
  bool Line(std::string_view line);
  // After the last line: the record, or nothing and the first fault.
  std::optional<ConfigRecord> Finish();
  const TextFault& fault() const { return fault_; }
  int lines() const { return line_number_; }

 private:
  bool Fail(std::string what);

  ConfigRecord record_;
  std::array<int, kRecordFields.size()> given_on_{};  // the line each field was given on, 0: not yet
  int line_number_ = 0;
  bool failed_ = false;
  TextFault fault_;
};

// The same over a whole text in memory.
std::optional<ConfigRecord> RecordFromText(std::string_view text, TextFault* fault);

}  // namespace brackwen

#endif  // BRACKWEN_RECORD_RECORD_TEXT_H_
