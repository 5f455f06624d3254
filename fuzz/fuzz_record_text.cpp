// Fuzzes the reader of the record as text. Invariants: it never crashes,
// and whatever it accepts shows back, in a UTF-8 and a C locale, as a text
// that it reads again to the same 174 bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "forms/field_values.h"
#include "forms/text_reader.h"
#include "forms/text_writer.h"

using namespace brackwen;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Charset utf8("UTF-8");
  static const Charset ascii("ANSI_X3.4-1968");
  const Result<ConfigRecord, TextFault> record =
      ParseRecordText(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!record.ok()) {
    const TextFault& fault = record.fault();
    // A fault is on a line, or is one of the faults of the whole input.
    const bool whole = fault.what.starts_with("missing ") || fault.what == "empty (no field)" ||
                       fault.what.starts_with("not text (a NUL byte at offset ");
    if (fault.what.empty() || (fault.line < 1 && !whole)) abort();
    return 0;
  }
  if (!RecordProblems(*record).empty()) abort();  // a record read from text is valid
  for (const Charset* charset : {&utf8, &ascii}) {
    const Result<ConfigRecord, TextFault> again = ParseRecordText(RecordToText(*record, *charset));
    if (!again.ok() || again->ToBytes() != record->ToBytes()) abort();
  }
  return 0;
}
