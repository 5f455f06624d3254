// One field's value as a user writes it, turned into the record's bytes
// with every check the record needs, and the range checks of a record read
// whole.
#ifndef BRACKWEN_FORMS_FIELD_VALUES_H_
#define BRACKWEN_FORMS_FIELD_VALUES_H_

#include <string>
#include <string_view>
#include <vector>

#include "record/config_record.h"
#include "text/status.h"

namespace brackwen {

// How a value is written: kQuoted as a line of the text gives it (a text in
// its quotes, a number perhaps followed by a # comment); kLoose as `--set`
// takes it (a text may go without its quotes, taken exactly as it stands,
// escapes still applying).
enum class TextForm { kQuoted, kLoose };

// Sets one field from a value in that form, or says why it cannot be.
Status SetField(ConfigRecord& record, const RecordField& field, std::string_view value, TextForm form);

// What is not valid in a record: one line per number outside its range.
std::vector<std::string> RecordProblems(const ConfigRecord& record);

// Blanks and a carriage return off both ends, as a line of text has them.
std::string_view Trim(std::string_view text);

}  // namespace brackwen

#endif  // BRACKWEN_FORMS_FIELD_VALUES_H_
