// The record as text, for scripts, version control and diffs: eleven lines
// `Name = value` in file order. Numbers in decimal; texts in double quotes
// without their fill blanks, with \" \\ and \xHH escapes, and in a UTF-8
// locale the code page's characters as themselves.
#ifndef BRACKWEN_RECORD_RECORD_TEXT_H_
#define BRACKWEN_RECORD_RECORD_TEXT_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/charset.h"
#include "record/config_record.h"

namespace brackwen {

// The eleven lines, each ended with a newline. `charset` is the encoding
// the text is for: only a UTF-8 one shows bytes from 0x80 as characters.
std::string RecordToText(const ConfigRecord& record, Charset& charset);

// What is not valid in a record: one line per number outside its range.
std::vector<std::string> RecordProblems(const ConfigRecord& record);

struct TextFault {
  int line = 0;
  std::string what;
};

// Reads the text back (UTF-8, in any locale): blank lines and # lines are
// skipped, each field is given once, in any order. Nothing and the first
// fault when it is not a valid record.
std::optional<ConfigRecord> RecordFromText(std::string_view text, TextFault* fault);

}  // namespace brackwen

#endif  // BRACKWEN_RECORD_RECORD_TEXT_H_
