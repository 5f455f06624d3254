// ParseNumber: blanks around, an optional sign, digits, the 16-bit range;
// Counted: a count and its noun.
#include "text/number.h"

#include <algorithm>
#include <cstdint>

namespace brackwen {

// Reduces decimal text to a canonical string of digits first, and converts and range-checks it
// only where a 16-bit value is wanted. ParseNumber and NumberFault both go through WholeNumber, so
// they agree on what counts as a number, and leading zeros never count towards its length.
// WholeValue scans JSON's notation by itself, keeping the digits and a power of ten apart. No
// state is kept between calls.
std::optional<std::string> WholeNumber(std::string_view entry) {
  const auto first = entry.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  entry = entry.substr(first, entry.find_last_not_of(' ') - first + 1);
  bool negative = false;
  if (entry[0] == '+' || entry[0] == '-') {
    negative = entry[0] == '-';
    entry.remove_prefix(1);
  }
  if (entry.empty()) return std::nullopt;
  for (char c : entry) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // The second bound keeps one digit when all are zeros: "000" has no other digit, so the bound of
  // 2 applies and "0" is left.
  entry.remove_prefix(std::min(entry.find_first_not_of('0'), entry.size() - 1));
  if (entry == "0") negative = false;
  std::string number;
  if (negative) number.push_back('-');
  number.append(entry);
  return number;
}

std::optional<std::string> WholeValue(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  std::string digits;
  long exponent = 0;  // of ten, applied to `digits`
  size_t at = 0;
  bool fraction = false;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '.' && !fraction) {
      fraction = true;
    } else if (c >= '0' && c <= '9') {
      digits += c;
      // The point is dropped and each digit after it lowers the power: "3.25" becomes 325 with
      // exponent -2.
      if (fraction) --exponent;
    } else {
      break;
    }
  }
  if (digits.empty()) return std::nullopt;
  if (at < text.size()) {
    if (text[at] != 'e' && text[at] != 'E') return std::nullopt;
    ++at;
    bool down = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) down = text[at++] == '-';
    if (at == text.size()) return std::nullopt;
    // Saturated: past a million places nothing is in range, nor a fraction.
    long power = 0;
    for (; at < text.size(); ++at) {
      if (text[at] < '0' || text[at] > '9') return std::nullopt;
      power = std::min(power * 10 + (text[at] - '0'), 1000000L);
    }
    exponent += down ? -power : power;
  }
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
  if (digits.empty()) return "0";  // -0.0 is 0
  // With trailing zeros moved into the exponent, its sign alone tells a fraction: "300e-2" goes
  // from 300 and -2 to 3 and 0.
  while (digits.back() == '0') {
    digits.pop_back();
    ++exponent;
  }
  if (exponent < 0) return std::nullopt;  // a digit is left after the point
  // Tested before the zeros are appended, so a huge exponent never builds a huge string.
  if (static_cast<long>(digits.size()) + exponent > 6) return negative ? "-1000000" : "1000000";
  digits.append(static_cast<size_t>(exponent), '0');
  return (negative ? "-" : "") + digits;
}

std::string NumberFault(std::string_view entry, int low, int high) {
  if (entry.find_first_not_of(' ') == std::string_view::npos) return "empty";
  const std::optional<std::string> whole = WholeNumber(entry);
  if (!whole) return "not a whole number";
  std::int16_t value = 0;
  if (!ParseNumber(entry, &value)) return *whole + " is not " + std::to_string(low) + " to " + std::to_string(high);
  return {};
}

bool ParseNumber(std::string_view entry, std::int16_t* value) {
  const std::optional<std::string> whole = WholeNumber(entry);
  // Past six characters ("-32768") it is out of range whatever it says.
  if (!whole || whole->size() > 6) return false;
  // At most six characters, sign included, so stol can neither throw nor overflow; 999999 gets
  // this far and fails the range test.
  const long number = std::stol(*whole);
  if (number < INT16_MIN || number > INT16_MAX) return false;
  *value = static_cast<std::int16_t>(number);
  return true;
}

std::string Counted(std::uint64_t count, std::string_view noun) {
  std::string text = std::to_string(count) + " ";
  text.append(noun);
  if (count != 1) text.push_back('s');
  return text;
}

}  // namespace brackwen
