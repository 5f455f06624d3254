// The records the forms tests show and read back: the typical record with
// lines that need every escape, and random valid records.
#ifndef BRACKWEN_TESTS_FORMS_ESCAPED_RECORD_H_
#define BRACKWEN_TESTS_FORMS_ESCAPED_RECORD_H_

#include <cstdint>
#include <random>
#include <string>

#include "record/config_record.h"
#include "support/typical_record.h"

namespace brackwen::testing {

// The typical record with lines that need every escape and a blank to keep.
inline ConfigRecord EscapedRecord() {
  ConfigRecord record = TypicalRecord();
  record.Line1 = ConfigRecord::MakeLine("Welcome to \"caf\x82\" \\ \x01");
  record.Line2 = ConfigRecord::MakeLine("Brackwen");
  record.Line3 = ConfigRecord::MakeLine("");
  record.Line4 = ConfigRecord::MakeLine("  Have a nice day");
  return record;
}

// A valid record: each number its field's lowest, its highest or one
// between, each line up to 40 bytes of any value.
inline ConfigRecord RandomRecord(std::mt19937& random) {
  ConfigRecord record;
  for (const RecordField& field : kRecordFields) {
    if (field.number) {
      const std::int16_t picks[] = {
          field.low, field.high,
          static_cast<std::int16_t>(field.low +
                                    static_cast<int>(random() % static_cast<unsigned>(field.high - field.low + 1)))};
      record.*field.number = picks[random() % 3];
    } else {
      std::string text(random() % 41, ' ');
      for (char& c : text) c = static_cast<char>(random() % 256);
      record.*field.line = ConfigRecord::MakeLine(text);
    }
  }
  return record;
}

}  // namespace brackwen::testing

#endif  // BRACKWEN_TESTS_FORMS_ESCAPED_RECORD_H_
