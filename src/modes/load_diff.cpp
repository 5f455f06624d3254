// --load and --diff: a record's text against the stored record. --load
// writes only when the 174 bytes differ, so that running it again changes
// nothing, not even the file's time; --diff says what --load would change,
// by the same walk and the same rules, and writes nothing.
#include <unistd.h>

#include <cstdio>

#include "forms/diff_lines.h"
#include "forms/record_json.h"
#include "modes/entry_points.h"
#include "modes/record_input.h"
#include "modes/saving.h"

namespace brackwen {
namespace {

Result<ConfigRecord> ReadText(const CommandLine& line) {
  const std::string text = line.operands.empty() ? "-" : line.operands[0];
  if (text == "-" && isatty(STDIN_FILENO)) {
    Note("reading the record's text from the terminal until end of file (Ctrl-D)");
  }
  return ReadRecordInput(text, line.Has(kFlagJson) ? InputForm::kJson : InputForm::kText);
}

}  // namespace

int LoadMode(const CommandLine& line) {
  if (const EndNow end = OperandsBetween(line, 0, 1)) return *end;
  const Result<ConfigRecord> record = ReadText(line);
  if (!record.ok()) return Fail(record.error());
  return SaveAndReport(*record, line);
}

int DiffMode(const CommandLine& line) {
  if (const EndNow end = OperandsBetween(line, 0, 1)) return *end;
  const Result<ConfigRecord> record = ReadText(line);
  if (!record.ok()) return Fail(record.error());
  // What --load would refuse, on its way or at its write, refused here
  // with its words: never "changed" where the write cannot be made.
  const SaveResult would = WouldSave(*record, line);
  if (!would.ok()) return Fail(would.fault().error);
  std::optional<ConfigRecord> old_record;
  if (would->before.Whole()) old_record = would->before.Record();  // shorter: --load writes it over, so none
  const std::string lines = DiffLines(old_record, *record, Charset::FromLocale());
  std::string out = lines;
  if (line.Has(kFlagJson)) {
    out = JsonObject()
              .AddBool("changed", !lines.empty())
              .Add("before", old_record ? RecordToJson(*old_record) : "null")
              .Add("after", RecordToJson(*record))
              .Text() +
          "\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return Flushed(lines.empty() ? 0 : 1);
}

}  // namespace brackwen
