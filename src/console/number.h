// ParseNumber: a 16-bit number as the operator writes it, in an entry of
// the dialogue or in the record as text.
#ifndef BRACKWEN_CONSOLE_NUMBER_H_
#define BRACKWEN_CONSOLE_NUMBER_H_

#include <cstdint>
#include <string_view>

namespace brackwen {

// The number a text stands for, if it is one: blanks around it dropped, an
// optional sign, then digits, within the 16-bit range.
bool ParseNumber(std::string_view entry, std::int16_t* value);

}  // namespace brackwen

#endif  // BRACKWEN_CONSOLE_NUMBER_H_
