// The FieldTable the dialogue's steps and review walk: each field's prompt
// and review label, made at compile time from the record's table, so that a
// field added there is asked and listed with no words written here.
#ifndef BRACKWEN_DIALOGUE_FIELD_TABLE_H_
#define BRACKWEN_DIALOGUE_FIELD_TABLE_H_

#include <array>
#include <cstddef>
#include <string_view>

#include "record/config_record.h"

namespace brackwen {

// One field: how it is asked, the record field it fills, and how the review
// lists it.
struct Field {
  std::string_view prompt;
  const RecordField* record;
  std::string_view label;  // then blanks up to column 37, where the value starts
};

inline constexpr size_t kValueColumn = 37;
inline constexpr size_t kPromptLength = 33;  // so every entry starts in column 36

namespace field_words {

// Words made at compile time and kept in place, so that the table's views
// of them last as long as the program. Too long a text is marked, not cut.
template <size_t N>
struct FixedText {
  std::array<char, N> chars{};
  size_t size = 0;
  bool fits = true;

  constexpr FixedText& operator+=(std::string_view text) {
    for (const char c : text) {
      if (size == N) {
        fits = false;
        return *this;
      }
      chars[size++] = c;
    }
    return *this;
  }
  constexpr FixedText& Pad(size_t length) {
    while (size < length) *this += " ";
    return *this;
  }
  constexpr std::string_view View() const { return {chars.data(), size}; }
};

constexpr FixedText<8> NumberText(int number) {
  FixedText<8> digits;
  if (number < 0) digits += "-";
  const unsigned magnitude = number < 0 ? 0u - static_cast<unsigned>(number) : static_cast<unsigned>(number);
  unsigned place = 1;
  while (magnitude / place >= 10) place *= 10;
  for (; place > 0; place /= 10) {
    const char digit[] = {static_cast<char>('0' + magnitude / place % 10), '\0'};
    digits += digit;
  }
  return digits;
}

// The prompt: the description, padded so that the colon ends it at the
// prompt's length.
constexpr FixedText<kPromptLength> Prompt(const RecordField& field) {
  FixedText<kPromptLength> prompt;
  prompt += field.description;
  prompt.Pad(kPromptLength - 1);
  prompt += ":";
  return prompt;
}

// How the review names a field: its description less what only the prompt
// needs, since the value stands beside it. A colour drops its range ("Box
// ForeGround Color (0-15)" lists as "Box ForeGround Color"), a character
// the "#" that asks for its number ("(Ascii #)" as "(Ascii)"), and a line
// says what it is last ("Text for Line 1" as "Line 1 Text"). Empty when the
// description is not in its kind's form.
constexpr std::string_view ReviewName(const RecordField& field, FixedText<kValueColumn>& scratch) {
  const std::string_view description = field.description;
  switch (field.kind) {
    case FieldKind::kForeground:
    case FieldKind::kBackground: {
      FixedText<24> range;
      range += " (";
      range += NumberText(field.low).View();
      range += "-";
      range += NumberText(field.high).View();
      range += ")";
      if (!description.ends_with(range.View())) return {};
      return description.substr(0, description.size() - range.size);
    }
    case FieldKind::kCharacter: {
      constexpr std::string_view kByNumber = " #)";
      if (!description.ends_with(kByNumber)) return {};
      scratch += description.substr(0, description.size() - kByNumber.size());
      scratch += ")";
      return scratch.View();
    }
    case FieldKind::kText: {
      constexpr std::string_view kTextFor = "Text for ";
      if (!description.starts_with(kTextFor) || description.size() == kTextFor.size()) return {};
      scratch += description.substr(kTextFor.size());
      scratch += " Text";
      return scratch.View();
    }
  }
  return {};
}

// The review's label of field `number`: "1. Box ForeGround Color : ".
// Ending before the value's column is its bound.
constexpr FixedText<kValueColumn - 1> Label(int number, const RecordField& field) {
  FixedText<kValueColumn> scratch;
  const std::string_view name = ReviewName(field, scratch);
  FixedText<kValueColumn - 1> label;
  label += NumberText(number).View();
  label += ". ";
  label += name;
  label += " : ";
  label.fits = label.fits && scratch.fits && !name.empty();
  return label;
}

struct Words {
  FixedText<kPromptLength> prompt;
  FixedText<kValueColumn - 1> label;
};

inline constexpr std::array<Words, kRecordFields.size()> kWords = [] {
  std::array<Words, kRecordFields.size()> words{};
  for (size_t i = 0; i < words.size(); ++i) {
    words[i] = {Prompt(kRecordFields[i]), Label(static_cast<int>(i + 1), kRecordFields[i])};
  }
  return words;
}();

inline constexpr bool AllFit() {
  for (const Words& words : kWords) {
    if (!words.prompt.fits || !words.label.fits) return false;
  }
  return true;
}
static_assert(AllFit(),
              "each description fits a prompt of 33 characters and is in its kind's form: a colour's ends with its "
              "range, \" (0-15)\", a character's with \" #)\", a line's starts \"Text for \"; each label ends before "
              "the value's column");

}  // namespace field_words

// In the record's order; field k (from 1) is FieldTable[k - 1].
inline constexpr std::array<Field, kRecordFields.size()> FieldTable = [] {
  std::array<Field, kRecordFields.size()> table{};
  for (size_t i = 0; i < table.size(); ++i) {
    table[i] = {field_words::kWords[i].prompt.View(), &kRecordFields[i], field_words::kWords[i].label.View()};
  }
  return table;
}();

}  // namespace brackwen

#endif  // BRACKWEN_DIALOGUE_FIELD_TABLE_H_
