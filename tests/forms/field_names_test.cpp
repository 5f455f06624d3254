// The field names as a user types them: each finds its own field and
// nothing else does; a mistyped one gets the nearest name, up to two
// letters off, and the message says so.
#include "forms/field_names.h"

#include <gtest/gtest.h>

namespace brackwen {
namespace {

TEST(FieldNamesTest, OnlyTheExactNameFindsAField) {
  for (const RecordField& field : kRecordFields) {
    EXPECT_EQ(FindField(field.name), &field) << field.name;
  }
  for (const char* name :
       {"boxfore", "BOXFORE", "BoxFore ", " BoxFore", "BoxFor", "BoxForeX", "Box", "Line", "Line5", "Line 1", ""}) {
    EXPECT_EQ(FindField(name), nullptr) << "'" << name << "'";
  }
}

TEST(FieldNamesTest, TheNearestNameWithinTwoLetters) {
  const struct {
    const char* typed;
    const char* meant;  // empty: no name is near enough
  } kCases[] = {
      // The case alone.
      {"boxfore", "BoxFore"},
      {"BOXFORE", "BoxFore"},
      // The nearest, though Line1 is one letter off and comes first.
      {"line3", "Line3"},
      // A letter missing, one too many, one replaced.
      {"BoxFor", "BoxFore"},
      {"BoxxFore", "BoxFore"},
      {"BoxFire", "BoxFore"},
      {"FillBak", "FillBack"},
      {"Line 1", "Line1"},
      {"DisplayBak", "DisplayBack"},
      // Two letters off.
      {"BoFor", "BoxFore"},
      {"FilChr", "FillChar"},
      {"DisplyFor", "DisplayFore"},
      // Three or more: no suggestion.
      {"BxFr", ""},
      {"DsplyFor", ""},
      {"DisplayFg", ""},
      {"Colour", ""},
      {"BoxForeground", ""},
      {"", ""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(CloseFieldName(c.typed), c.meant) << "'" << c.typed << "'";
  }
}

TEST(FieldNamesTest, TheMessageNamesTheSuggestion) {
  EXPECT_EQ(UnknownField("Boxfore"), "unknown field 'Boxfore' (did you mean BoxFore?)");
  EXPECT_EQ(UnknownField("fillchar"), "unknown field 'fillchar' (did you mean FillChar?)");
  EXPECT_EQ(UnknownField("Colour"), "unknown field 'Colour'");
  // On the command line nothing else shows the names: all eleven, where
  // none is close enough to suggest.
  EXPECT_EQ(UnknownFieldListed("Boxfore"), "unknown field 'Boxfore' (did you mean BoxFore?)");
  EXPECT_EQ(UnknownFieldListed("Colour"),
            "unknown field 'Colour' (the fields are BoxFore, BoxBack, FillFore, FillBack, FillChar, DisplayFore, "
            "DisplayBack, Line1, Line2, Line3, Line4)");
}

}  // namespace
}  // namespace brackwen
