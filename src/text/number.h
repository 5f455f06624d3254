// ParseNumber: a 16-bit number as the operator writes it, in an entry of
// the dialogue or in the record as text; and Counted, a count as a
// message says it.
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

// A JSON number's text judged by its value, exactly from its digits and
// exponent (never through a double), as JSON Schema's integer is: "3.0",
// "1e1", "300e-2" and "-0.0" are 3, 10, 3 and 0, in WholeNumber's form;
// nothing for a fraction ("1.5", "3.0000000000000001"). A whole number
// of more than six digits (1e400) comes back as "1000000" ("-1000000"),
// past every 16-bit range, rather than written out.
std::optional<std::string> WholeValue(std::string_view text);

// A count and its noun, the noun singular for one: "1 byte", "3 bytes".
std::string Counted(std::uint64_t count, std::string_view noun);

}  // namespace brackwen

#endif  // BRACKWEN_TEXT_NUMBER_H_
