// Fuzzes the reader of the record as JSON. Invariants: it never crashes or
// recurses, a fault always says something, and whatever it accepts is a
// valid record that its JSON and its text both give back to the same 174
// bytes: the two forms agree.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "forms/field_values.h"
#include "forms/record_json.h"
#include "forms/text_reader.h"
#include "forms/text_writer.h"

using namespace brackwen;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Charset utf8("UTF-8");
  const Result<ConfigRecord, TextFault> record =
      ParseRecordJson(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!record.ok()) {
    if (record.fault().what.empty() || record.fault().line != 0) abort();
    return 0;
  }
  if (!RecordProblems(*record).empty()) abort();
  const Result<ConfigRecord, TextFault> again = ParseRecordJson(RecordToJson(*record));
  if (!again.ok() || again->ToBytes() != record->ToBytes()) abort();
  const Result<ConfigRecord, TextFault> as_text = ParseRecordText(RecordToText(*record, utf8));
  if (!as_text.ok() || as_text->ToBytes() != record->ToBytes()) abort();
  return 0;
}
