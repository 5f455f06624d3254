// The record as text, for scripts, version control and diffs: eleven lines
// `Name = value` in file order. Numbers in decimal; texts in double quotes
// without their fill blanks, with \" \\ and \xHH escapes, and in a UTF-8
// locale the code page's characters as themselves. What the text reader
// takes back to the same 174 bytes.
#ifndef BRACKWEN_FORMS_TEXT_WRITER_H_
#define BRACKWEN_FORMS_TEXT_WRITER_H_

#include <string>

#include "record/config_record.h"
#include "text/charset.h"

namespace brackwen {

// The eleven lines, each ended with a newline. `charset` is the encoding
// the text is for: only a UTF-8 one shows bytes from 0x80 as characters,
// and the fill character's glyph follows its number as a comment where the
// encoding can show it.
std::string RecordToText(const ConfigRecord& record, const Charset& charset);

// One field's value as the text shows it: a number, or a text in quotes.
// Without the quotes for `--get`.
std::string FieldValue(const ConfigRecord& record, const RecordField& field, const Charset& charset,
                       bool quoted = true);

// The text for a record that does not exist yet: every name, with what it
// takes, for a user to fill in.
std::string RecordTemplate();

}  // namespace brackwen

#endif  // BRACKWEN_FORMS_TEXT_WRITER_H_
