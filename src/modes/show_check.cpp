// --show and --check: the stored record as text, and whether it is valid.
#include <cstdio>

#include "forms/field_values.h"
#include "forms/record_json.h"
#include "forms/text_writer.h"
#include "modes/entry_points.h"
#include "modes/record_input.h"
#include "modes/stored_record.h"
#include "record/record_file.h"
#include "text/number.h"
#include "text/utf8.h"

namespace brackwen {
namespace {

// The file to read: FILE after the option, or the record -f names; not
// both (then the exit status of the usage error).
Result<std::string, int> FileOperand(const CommandLine& line) {
  if (const EndNow end = OperandsBetween(line, 0, 1)) return *end;
  if (line.file && !line.operands.empty()) return Unexpected(line.operands[0], "the record is named by -f already");
  return line.operands.empty() ? line.Record() : line.operands[0];
}

}  // namespace

int ShowMode(const CommandLine& line) {
  const Result<std::string, int> operand = FileOperand(line);
  if (!operand.ok()) return operand.fault();
  const std::string& file = *operand;
  const Result<WholeRecord, NoRecord> read = ReadWholeRecord(file);
  if (!read.ok()) return Fail(read.fault().error);
  const ConfigRecord& record = read->record;
  const size_t size = read->size;
  // A machine interface: always UTF-8, and no tail shown.
  if (line.Has(kFlagJson)) {
    const std::string json = RecordToJson(record) + "\n";
    std::fwrite(json.data(), 1, json.size(), stdout);
    return Flushed(0);
  }
  // The locale's encoding: a UTF-8 one shows the code page's characters.
  std::string text = RecordToText(record, Charset::FromLocale());
  if (size > kRecordSize + kStreamTailCounted) {
    text += "# more than " + std::to_string(kStreamTailCounted) + " bytes follow the record in " +
            Printable(InputName(file)) + "\n";
  } else if (size > kRecordSize) {
    const size_t more = size - kRecordSize;
    text += "# " + Counted(more, "more byte") + (more == 1 ? " follows" : " follow") + " the record in " +
            Printable(InputName(file)) + "\n";
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  return Flushed(0);
}

int CheckMode(const CommandLine& line) {
  const Result<std::string, int> operand = FileOperand(line);
  if (!operand.ok()) return operand.fault();
  const std::string& file = *operand;
  const Result<WholeRecord, NoRecord> read = ReadWholeRecord(file);
  if (!read.ok()) {
    Fail(read.fault().error);
    // Read, and not valid; or not read at all.
    return read.fault().why == NoRecord::Why::kNotARecord ? 1 : kExitFailure;
  }
  const auto problems = RecordProblems(read->record);
  for (const std::string& problem : problems) Fail(InputName(file) + ": " + problem);
  return problems.empty() ? 0 : 1;
}

}  // namespace brackwen
