// ParseNumber: a 16-bit number as the operator writes it, in an entry of
// the dialogue or in the record as text.
#ifndef BRACKWEN_TEXT_NUMBER_H_
#define BRACKWEN_TEXT_NUMBER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brackwen {

// The number a text stands for, if it is one: blanks around it dropped, an
// optional sign, then digits, within the 16-bit range.
bool ParseNumber(std::string_view entry, std::int16_t* value);

// Why an entry is not a 16-bit number, in the words the record's text
// reader uses: "empty", "not a whole number", "99999 is not -32768 to
// 32767"; an empty string when it is one.
// A whole number outside the 16 bits names `low` to `high` when given: the
// range of the field it was typed for.
std::string NumberFault(std::string_view entry, int low = INT16_MIN, int high = INT16_MAX);

// The same shape of any size, in its shortest decimal form ("+007" -> "7",
// "-0" -> "0"), so that a number out of every range can still be named.
std::optional<std::string> WholeNumber(std::string_view entry);

}  // namespace brackwen

#endif  // BRACKWEN_TEXT_NUMBER_H_
