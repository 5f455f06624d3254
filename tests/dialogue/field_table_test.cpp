// The prompts and review labels made from the record's table: each kind's
// words for a field the table does not have yet, and the descriptions
// that no prompt or label can be made of.
#include "dialogue/field_table.h"

#include <gtest/gtest.h>

#include <string>

namespace brackwen {
namespace {

RecordField Described(std::string_view description, FieldKind kind, std::int16_t low, std::int16_t high) {
  return {"New", description, kind, nullptr, nullptr, low, high};
}

TEST(FieldTableTest, EachKindsWordsForATwelfthField) {
  struct Case {
    RecordField field;
    std::string prompt;
    std::string label;
  };
  const Case kCases[] = {
      {Described("Shadow ForeGround Color (0-15)", FieldKind::kForeground, 0, 15),
       "Shadow ForeGround Color (0-15)  :", "12. Shadow ForeGround Color : "},
      {Described("Shadow BackGround Color (0-7)", FieldKind::kBackground, 0, 7),
       "Shadow BackGround Color (0-7)   :", "12. Shadow BackGround Color : "},
      {Described("Frame Character (Ascii #)", FieldKind::kCharacter, 0, 255),
       "Frame Character (Ascii #)       :", "12. Frame Character (Ascii) : "},
      {Described("Text for Line 5", FieldKind::kText, 0, 0), "Text for Line 5                 :", "12. Line 5 Text : "},
      // The longest that fit: a description of 32 characters, a label that
      // ends just before the value's column.
      {Described("Text for the Footer Lines of Box", FieldKind::kText, 0, 0),
       "Text for the Footer Lines of Box:", "12. the Footer Lines of Box Text : "},
      {Described("Frame Edges Character (Ascii #)", FieldKind::kCharacter, 0, 255),
       "Frame Edges Character (Ascii #) :", "12. Frame Edges Character (Ascii) : "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.field.description);
    const auto prompt = field_words::Prompt(c.field);
    const auto label = field_words::Label(12, c.field);
    EXPECT_TRUE(prompt.fits);
    EXPECT_TRUE(label.fits);
    EXPECT_EQ(prompt.View(), c.prompt);
    EXPECT_EQ(label.View(), c.label);
  }
}

TEST(FieldTableTest, DescriptionsOutOfTheirKindsFormAreRefused) {
  struct Case {
    const char* why;
    RecordField field;
    bool prompt_fits;
    bool label_fits;
  };
  const Case kCases[] = {
      {"a colour without its range", Described("Shadow Color", FieldKind::kForeground, 0, 15), true, false},
      {"a colour with another range", Described("Shadow Color (0-7)", FieldKind::kForeground, 0, 15), true, false},
      {"a character not asked by number", Described("Frame Character", FieldKind::kCharacter, 0, 255), true, false},
      {"a line not said as text for it", Described("Line 5", FieldKind::kText, 0, 0), true, false},
      {"a line of no name", Described("Text for ", FieldKind::kText, 0, 0), true, false},
      {"a description too long for its prompt", Described("Text for the Footer Line of Boxes", FieldKind::kText, 0, 0),
       false, true},
      {"a label that reaches the value", Described("Frame Corner Character (Ascii #)", FieldKind::kCharacter, 0, 255),
       true, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(field_words::Prompt(c.field).fits, c.prompt_fits);
    EXPECT_EQ(field_words::Label(12, c.field).fits, c.label_fits);
  }
}

// The table's own rows, whose screens the dialogue's tests hold: field k is
// numbered k and fills the record's k-th field.
TEST(FieldTableTest, NumberedInTheRecordsOrder) {
  for (size_t i = 0; i < FieldTable.size(); ++i) {
    EXPECT_EQ(FieldTable[i].record, &kRecordFields[i]);
    EXPECT_TRUE(FieldTable[i].label.starts_with(std::to_string(i + 1) + ". ")) << FieldTable[i].label;
  }
}

}  // namespace
}  // namespace brackwen
