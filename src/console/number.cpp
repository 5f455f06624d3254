// ParseNumber: blanks around, an optional sign, digits, the 16-bit range.
#include "console/number.h"

namespace brackwen {

// Trims, takes the sign, then builds the magnitude digit by digit; on failure *value is left
// untouched.
bool ParseNumber(std::string_view entry, std::int16_t* value) {
  const auto first = entry.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  entry = entry.substr(first, entry.find_last_not_of(' ') - first + 1);
  bool negative = false;
  if (entry[0] == '+' || entry[0] == '-') {
    negative = entry[0] == '-';
    entry.remove_prefix(1);
  }
  if (entry.empty()) return false;
  long magnitude = 0;
  for (char c : entry) {
    if (c < '0' || c > '9') return false;
    magnitude = magnitude * 10 + (c - '0');
    // Checked at each digit, so a long entry cannot overflow. 32768 passes here because -32768 is
    // valid; the check after the loop refuses it when positive.
    if (magnitude > 32768) return false;
  }
  const long number = negative ? -magnitude : magnitude;
  if (number > 32767) return false;
  *value = static_cast<std::int16_t>(number);
  return true;
}

}  // namespace brackwen
