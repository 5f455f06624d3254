// ConfigRecord: the eleven settings and their 174 bytes, and the table of
// the record's fields that every reader and writer of it walks.
#ifndef BRACKWEN_RECORD_CONFIG_RECORD_H_
#define BRACKWEN_RECORD_CONFIG_RECORD_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace brackwen {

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
  // The other way: the record that the first 174 bytes of a file hold.
  static ConfigRecord FromBytes(const unsigned char* bytes);
};
static_assert(sizeof(ConfigRecord) == kRecordSize, "the record has no padding");

// What a field holds, for the readers and writers that treat the kinds
// apart (the preview draws colours, the text shows a character's glyph).
enum class FieldKind {
  kForeground,  // a colour of the sixteen, 0-15
  kBackground,  // a colour of the first eight, 0-7
  kCharacter,   // a code page 437 character by its number, 0-255
  kText,        // a line of kLineLength characters
};

// One field of the record, in file order: its name in the file layout, what
// it holds in a few words (the schema's and the completions' description),
// its kind, the member that holds it (a number or a text line), and a
// number's valid values.
struct RecordField {
  std::string_view name;
  std::string_view description;
  FieldKind kind;
  std::int16_t ConfigRecord::*number;
  RecordLine ConfigRecord::*line;
  std::int16_t low;
  std::int16_t high;

  constexpr bool IsColour() const { return kind == FieldKind::kForeground || kind == FieldKind::kBackground; }
};

inline constexpr std::array<RecordField, 11> kRecordFields = {{
    {"BoxFore", "Box ForeGround Color (0-15)", FieldKind::kForeground, &ConfigRecord::BoxFore, nullptr, 0, 15},
    {"BoxBack", "Box BackGround Color (0-7)", FieldKind::kBackground, &ConfigRecord::BoxBack, nullptr, 0, 7},
    {"FillFore", "Fill ForeGround Color (0-15)", FieldKind::kForeground, &ConfigRecord::FillFore, nullptr, 0, 15},
    {"FillBack", "Fill BackGround Color (0-7)", FieldKind::kBackground, &ConfigRecord::FillBack, nullptr, 0, 7},
    {"FillChar", "Fill Character (Ascii #)", FieldKind::kCharacter, &ConfigRecord::FillChar, nullptr, 0, 255},
    {"DisplayFore", "Display ForeGround Color (0-15)", FieldKind::kForeground, &ConfigRecord::DisplayFore, nullptr, 0,
     15},
    {"DisplayBack", "Display BackGround Color (0-7)", FieldKind::kBackground, &ConfigRecord::DisplayBack, nullptr, 0,
     7},
    {"Line1", "Text for Line 1", FieldKind::kText, nullptr, &ConfigRecord::Line1, 0, 0},
    {"Line2", "Text for Line 2", FieldKind::kText, nullptr, &ConfigRecord::Line2, 0, 0},
    {"Line3", "Text for Line 3", FieldKind::kText, nullptr, &ConfigRecord::Line3, 0, 0},
    {"Line4", "Text for Line 4", FieldKind::kText, nullptr, &ConfigRecord::Line4, 0, 0},
}};

// Each kind's member and range, so that a row cannot say one kind and hold
// another.
inline constexpr bool FieldsAreOfTheirKind() {
  for (const RecordField& field : kRecordFields) {
    const bool text = field.kind == FieldKind::kText;
    if (text != (field.line != nullptr) || text == (field.number != nullptr)) return false;
    if (field.kind == FieldKind::kForeground && (field.low != 0 || field.high != 15)) return false;
    if (field.kind == FieldKind::kBackground && (field.low != 0 || field.high != 7)) return false;
    if (field.kind == FieldKind::kCharacter && (field.low != 0 || field.high != 255)) return false;
  }
  return true;
}
static_assert(FieldsAreOfTheirKind(), "a colour 0-15 or 0-7, a character 0-255, a text a line");

// How many fields there are, in the word the messages use.
inline constexpr std::string_view kFieldCountWord = [] {
  constexpr std::string_view kWords[] = {"no",       "one",      "two",      "three",   "four",    "five",
                                         "six",      "seven",    "eight",    "nine",    "ten",     "eleven",
                                         "twelve",   "thirteen", "fourteen", "fifteen", "sixteen", "seventeen",
                                         "eighteen", "nineteen", "twenty"};
  static_assert(kRecordFields.size() < std::size(kWords), "a word for the count of fields");
  return kWords[kRecordFields.size()];
}();

// Some of the fields, as --set gives them: their values, and which were
// given. The rest are kept from the record they are applied to.
struct FieldChanges {
  ConfigRecord values;
  std::array<bool, kRecordFields.size()> given{};

  bool Any() const {
    for (const bool g : given) {
      if (g) return true;
    }
    return false;
  }
  bool All() const {
    for (const bool g : given) {
      if (!g) return false;
    }
    return true;
  }
  ConfigRecord AppliedTo(ConfigRecord record) const {
    for (size_t i = 0; i < kRecordFields.size(); ++i) {
      if (!given[i]) continue;
      const RecordField& field = kRecordFields[i];
      if (field.number) {
        record.*field.number = values.*field.number;
      } else {
        record.*field.line = values.*field.line;
      }
    }
    return record;
  }
};

// The sixteen colours of the PC text palette that the numbers name, as
// the dialogue's chart names them.
inline constexpr std::array<std::string_view, 16> kColourNames = {
    "Black", "DBlue", "DGreen", "DCyan", "DRed", "DMagenta", "DYellow", "Grey",
    "DGrey", "LBlue", "LGreen", "LCyan", "LRed", "LMagenta", "LYellow", "White",
};

inline bool InRange(const RecordField& field, std::int16_t value) { return value >= field.low && value <= field.high; }

// "16 is not 0 to 15": a value outside the field's range, in the words every
// reader of the record uses.
inline std::string NotInRange(const RecordField& field, std::string_view value) {
  return std::string(value) + " is not " + std::to_string(field.low) + " to " + std::to_string(field.high);
}

}  // namespace brackwen

#endif  // BRACKWEN_RECORD_CONFIG_RECORD_H_
