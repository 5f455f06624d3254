// The one reader of the record's text: `Name = value` lines in any order,
// fed bytes as they arrive, judged as they come.
#ifndef BRACKWEN_FORMS_TEXT_READER_H_
#define BRACKWEN_FORMS_TEXT_READER_H_

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "record/config_record.h"
#include "text/status.h"

namespace brackwen {

// The longest line the reader takes; a record's lines are some 60 bytes.
inline constexpr size_t kMaxTextLine = 4096;

struct TextFault {
  int line = 0;  // 0: the fault is not on one line (fields missing, not text)
  std::string what;
  bool keyed = false;  // `what` starts with the key it is about ("BoxFore: ...")

  // "NAME:LINE: what", or "NAME: what" where it is on no line.
  std::string Message(const std::string& name) const;
};

// The one reader of the record's text, fed bytes as they arrive in pieces
// of any size (UTF-8, in any locale). Blank lines and # lines are skipped,
// each field is given once, in any order; a UTF-8 byte-order mark at the
// start is skipped. Bytes are judged as they come and the first fault ends
// the reading: a NUL, a byte that is not valid UTF-8, the 4097th byte of a
// line; so an endless source ends at once and memory stays flat.
class TextReader {
 public:
  // False once the text has a fault: nothing more need be read.
  bool Feed(std::string_view bytes);
  // At the end of the input: the record, or the first fault.
  Result<ConfigRecord, TextFault> Finish();

 private:
  bool Line(std::string_view line);
  bool ReadByte(char byte);
  bool EndLine();
  bool CheckUtf8();
  bool NulFault();
  bool Fail(std::string what, int line);

  ConfigRecord record_;
  std::array<int, kRecordFields.size()> given_on_{};  // the line each field was given on, 0: not yet
  std::string line_;                                  // the line being read, without its newline
  size_t utf8_checked_ = 0;                           // how much of line_ is known to be whole UTF-8
  std::string head_;                                  // the first kRecordSize bytes, to tell a record's bytes
  size_t offset_ = 0;                                 // bytes read so far
  std::optional<size_t> nul_at_;                      // a NUL was read here: reading on to tell what it is
  int line_number_ = 0;
  bool failed_ = false;
  TextFault fault_;
};

// Ok when every field was given (`given` in record order); else what a
// reader says at the end of its input: "empty (no field)" when none was,
// "missing BoxBack, Line4" when some were not.
Status AllFieldsGiven(std::span<const bool> given);

// Either reader (TextReader, JsonReader) over a whole input in memory.
template <typename Reader>
Result<ConfigRecord, TextFault> ReadWhole(std::string_view input) {
  Reader reader;
  reader.Feed(input);
  return reader.Finish();
}

// A record's text starts like this; a record's bytes never do.
inline bool LooksLikeText(std::string_view head) {
  return head.starts_with("# ") || head.starts_with("BoxFore") || head.starts_with("\xef\xbb\xbf");
}

// The record from a whole text in memory.
inline Result<ConfigRecord, TextFault> ParseRecordText(std::string_view text) { return ReadWhole<TextReader>(text); }

}  // namespace brackwen

#endif  // BRACKWEN_FORMS_TEXT_READER_H_
