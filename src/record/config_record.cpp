// ConfigRecord's bytes: little-endian numbers, then the four lines, in the
// order of the field table.
#include "record/config_record.h"

#include <algorithm>

namespace brackwen {

// Converts a ConfigRecord to and from its bytes. Both directions walk kRecordFields with a running
// offset, 2 for a number and 40 for a line, so the table's order is the file's order: 7 * 2 + 4 *
// 40 = 174.
RecordLine ConfigRecord::Blank() {
  RecordLine line;
  line.fill(' ');
  return line;
}

RecordLine ConfigRecord::MakeLine(std::string_view text) {
  RecordLine line = Blank();
  // "abc" leaves 37 blanks after it; of 45 characters the last 5 are dropped.
  std::copy_n(text.begin(), std::min(text.size(), kLineLength), line.begin());
  return line;
}

std::array<unsigned char, kRecordSize> ConfigRecord::ToBytes() const {
  std::array<unsigned char, kRecordSize> bytes{};
  size_t at = 0;
  for (const RecordField& field : kRecordFields) {
    if (field.number) {
      const auto bits = static_cast<std::uint16_t>(this->*field.number);
      bytes[at++] = static_cast<unsigned char>(bits & 0xff);
      bytes[at++] = static_cast<unsigned char>(bits >> 8);
    } else {
      std::copy_n((this->*field.line).begin(), kLineLength, bytes.begin() + static_cast<long>(at));
      at += kLineLength;
    }
  }
  return bytes;
}

ConfigRecord ConfigRecord::FromBytes(const unsigned char* bytes) {
  ConfigRecord record;
  size_t at = 0;
  for (const RecordField& field : kRecordFields) {
    if (field.number) {
      // Bytes fe ff join to 65534, which the cast turns into -2. Ranges are not checked here.
      record.*field.number = static_cast<std::int16_t>(bytes[at] | (bytes[at + 1] << 8));
      at += 2;
    } else {
      std::copy_n(bytes + at, kLineLength, (record.*field.line).begin());
      at += kLineLength;
    }
  }
  return record;
}

}  // namespace brackwen
