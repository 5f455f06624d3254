// ConfigRecord: the eleven settings, and SaveConfig, which writes them as the
// 174-byte record of "brackwen.cnf".
#ifndef BRACKWEN_RECORD_CONFIG_RECORD_H_
#define BRACKWEN_RECORD_CONFIG_RECORD_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace brackwen {

inline constexpr char kConfigFileName[] = "brackwen.cnf";
inline constexpr size_t kRecordSize = 174;
inline constexpr size_t kLineLength = 40;

using RecordLine = std::array<char, kLineLength>;

// Laid out as the file is; ToBytes() still builds the bytes field by field,
// so the file is the same on a big-endian host.
struct ConfigRecord {
  std::int16_t BoxFore = 0;
  std::int16_t BoxBack = 0;
  std::int16_t FillFore = 0;
  std::int16_t FillBack = 0;
  std::int16_t FillChar = 0;
  std::int16_t DisplayFore = 0;
  std::int16_t DisplayBack = 0;
  RecordLine Line1 = Blank();
  RecordLine Line2 = Blank();
  RecordLine Line3 = Blank();
  RecordLine Line4 = Blank();

  static RecordLine Blank();
  // Cut after the 40th character or filled with blanks.
  static RecordLine MakeLine(std::string_view text);

  // Little-endian 16-bit numbers, then the four 40-byte lines.
  std::array<unsigned char, kRecordSize> ToBytes() const;
};
static_assert(sizeof(ConfigRecord) == kRecordSize, "the record has no padding");

// The steps of a save, for tests that stop it at each one.
struct SaveSteps {
  enum Step { kOpened, kWritten, kLinked };
  void (*at)(Step) = nullptr;
};

// Writes the record at offset 0 of "brackwen.cnf" in the current directory,
// creating it if missing and never truncating it. Returns an empty string on
// success, else what failed ("cannot open brackwen.cnf: Permission denied").
std::string SaveConfig(const ConfigRecord& record, const SaveSteps* steps = nullptr);

}  // namespace brackwen

#endif  // BRACKWEN_RECORD_CONFIG_RECORD_H_
