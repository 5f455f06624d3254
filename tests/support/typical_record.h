// The typical record as the unit tests build on it: the golden record's
// bytes read back, so that its numbers and lines are written down once.
// A test that needs other lines sets them on a copy.
#ifndef BRACKWEN_TESTS_SUPPORT_TYPICAL_RECORD_H_
#define BRACKWEN_TESTS_SUPPORT_TYPICAL_RECORD_H_

#include <string>

#include "record/config_record.h"
#include "support/golden_record.h"

namespace brackwen::testing {

inline ConfigRecord TypicalRecord() {
  const std::string bytes = GoldenRecord();
  return ConfigRecord::FromBytes(reinterpret_cast<const unsigned char*>(bytes.data()));
}

}  // namespace brackwen::testing

#endif  // BRACKWEN_TESTS_SUPPORT_TYPICAL_RECORD_H_
