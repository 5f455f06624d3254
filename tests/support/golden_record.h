// Records as the format lays them out, built once for every test: the
// seven numbers as 16-bit little-endian values, then the four lines filled
// with blanks to 40 bytes. And the typical path's record with its text.
#ifndef BRACKWEN_TESTS_SUPPORT_GOLDEN_RECORD_H_
#define BRACKWEN_TESTS_SUPPORT_GOLDEN_RECORD_H_

#include <array>
#include <cstdint>
#include <string>

#include "support/padded.h"

namespace brackwen::testing {

inline std::string RecordBytes(const std::array<int, 7>& numbers, const std::array<std::string, 4>& lines) {
  std::string bytes;
  for (const int number : numbers) {
    const auto value = static_cast<std::uint16_t>(number);
    bytes += static_cast<char>(value & 0xff);
    bytes += static_cast<char>(value >> 8);
  }
  for (const std::string& line : lines) bytes += Padded(line.substr(0, 40), 40);
  return bytes;
}

// The typical path: box 1 on 0, fill 9 on 0 with character 177, text 14 on 1.
inline constexpr std::array<int, 7> kTypicalNumbers = {1, 0, 9, 0, 177, 14, 1};

// The record the command-line tests load and show, with its text.
inline const std::string kGoldenText =
    "BoxFore = 1\n"
    "BoxBack = 0\n"
    "FillFore = 9\n"
    "FillBack = 0\n"
    "FillChar = 177\n"
    "DisplayFore = 14\n"
    "DisplayBack = 1\n"
    "Line1 = \"Welcome to caf\xc3\xa9\"\n"
    "Line2 = \"Brackwen\"\n"
    "Line3 = \"\"\n"
    "Line4 = \"Have a nice day\"\n";
// The same record as one JSON object, as --show --json prints it.
inline const std::string kGoldenJson =
    R"({"BoxFore": 1, "BoxBack": 0, "FillFore": 9, "FillBack": 0, "FillChar": 177, "DisplayFore": 14,)"
    R"( "DisplayBack": 1, "Line1": "Welcome to café", "Line2": "Brackwen", "Line3": "", "Line4": "Have a nice day"})";
inline std::string GoldenRecord() {
  return RecordBytes(kTypicalNumbers, {"Welcome to caf\x82", "Brackwen", "", "Have a nice day"});
}

}  // namespace brackwen::testing

#endif  // BRACKWEN_TESTS_SUPPORT_GOLDEN_RECORD_H_
