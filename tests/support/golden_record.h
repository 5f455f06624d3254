// Records as the format lays them out. The golden one, the typical path's
// record that every test loads, shows and compares, is its bytes written
// out by hand from the layout table, so that a fault in ToBytes and the
// same fault in a helper cannot agree; RecordBytes builds the others.
#ifndef BRACKWEN_TESTS_SUPPORT_GOLDEN_RECORD_H_
#define BRACKWEN_TESTS_SUPPORT_GOLDEN_RECORD_H_

#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "support/padded.h"

namespace brackwen::testing {

// Offset, field and value; seven 16-bit little-endian numbers, then four
// lines of 40 bytes of code page 437, filled with blanks.
// clang-format off
inline constexpr unsigned char kGoldenBytes[] = {
    0x01, 0x00,  //   0  BoxFore = 1
    0x00, 0x00,  //   2  BoxBack = 0
    0x09, 0x00,  //   4  FillFore = 9
    0x00, 0x00,  //   6  FillBack = 0
    0xb1, 0x00,  //   8  FillChar = 177
    0x0e, 0x00,  //  10  DisplayFore = 14
    0x01, 0x00,  //  12  DisplayBack = 1
    // 14  Line1 = "Welcome to caf\x82" (0x82 is e acute in code page 437)
    0x57, 0x65, 0x6c, 0x63, 0x6f, 0x6d, 0x65, 0x20, 0x74, 0x6f,
    0x20, 0x63, 0x61, 0x66, 0x82, 0x20, 0x20, 0x20, 0x20, 0x20,
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
    // 54  Line2 = "Brackwen"
    0x42, 0x72, 0x61, 0x63, 0x6b, 0x77, 0x65, 0x6e, 0x20, 0x20,
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
    // 94  Line3 = ""
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
    // 134  Line4 = "Have a nice day"
    0x48, 0x61, 0x76, 0x65, 0x20, 0x61, 0x20, 0x6e, 0x69, 0x63,
    0x65, 0x20, 0x64, 0x61, 0x79, 0x20, 0x20, 0x20, 0x20, 0x20,
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
};
// clang-format on
static_assert(sizeof kGoldenBytes == 174, "a record is 174 bytes");

inline std::string GoldenRecord() { return {reinterpret_cast<const char*>(kGoldenBytes), sizeof kGoldenBytes}; }

// The typical path's seven numbers, for the records built from them.
inline constexpr std::array<int, 7> kTypicalNumbers = {1, 0, 9, 0, 177, 14, 1};

// Any other record: the numbers as 16-bit little-endian values, the lines
// cut at 40 bytes or filled with blanks to 40.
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

// The golden record's text, as the command-line tests load and show it.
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
// The same record as --set's NAME=VALUE arguments, one a field, in the
// text's order: its lines with the quotes taken off (it needs no escape).
inline std::vector<std::string> GoldenSetArguments() {
  std::vector<std::string> arguments;
  std::istringstream lines(kGoldenText);
  for (std::string line; std::getline(lines, line);) {
    const size_t equals = line.find(" = ");
    std::string value = line.substr(equals + 3);
    if (value.starts_with('"')) value = value.substr(1, value.size() - 2);
    arguments.push_back(line.substr(0, equals) + "=" + value);
  }
  return arguments;
}
// The same record as one JSON object, as --show --json prints it.
inline const std::string kGoldenJson =
    R"({"BoxFore": 1, "BoxBack": 0, "FillFore": 9, "FillBack": 0, "FillChar": 177, "DisplayFore": 14,)"
    R"( "DisplayBack": 1, "Line1": "Welcome to café", "Line2": "Brackwen", "Line3": "", "Line4": "Have a nice day"})";

}  // namespace brackwen::testing

#endif  // BRACKWEN_TESTS_SUPPORT_GOLDEN_RECORD_H_
