// --get and --set: single fields of the stored record, as sysctl and git
// config do it. --set checks every pair before it writes anything.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "forms/field_names.h"
#include "forms/field_values.h"
#include "forms/record_json.h"
#include "forms/text_reader.h"
#include "forms/text_writer.h"
#include "modes/entry_points.h"
#include "modes/record_input.h"
#include "modes/saving.h"
#include "modes/stored_record.h"
#include "text/utf8.h"

namespace brackwen {
namespace {

// The field named, or the exit status after saying there is none (with
// the name it was probably meant to be, or else every name).
Result<const RecordField*, int> Named(const std::string& name) {
  if (const RecordField* field = FindField(name)) return field;
  return Fail(UnknownFieldListed(name));
}

// The stored record, or the exit status after saying why; a missing one
// points to --load, which writes a whole record.
Result<ConfigRecord, int> Stored(const std::string& path) {
  const Result<RecordIfAny> record = ReadWholeRecordIfAny(path);
  if (!record.ok()) return Fail(record.error());
  if (!record->found)
    return Fail("cannot open " + path + ": " + std::strerror(ENOENT) + "; --load writes a whole record");
  return record->record;
}

}  // namespace

int GetMode(const CommandLine& line) {
  if (line.operands.empty()) return Usage("--get needs at least one field");
  const std::string record_path = line.Record();
  std::vector<const RecordField*> fields;
  for (const std::string& name : line.operands) {
    const Result<const RecordField*, int> named = Named(name);
    if (!named.ok()) return named.fault();
    const RecordField* field = *named;
    // An object has each key once.
    if (line.Has(kFlagJson) && std::find(fields.begin(), fields.end(), field) != fields.end()) {
      return Fail("--get: " + std::string(field->name) + " given twice");
    }
    fields.push_back(field);
  }
  const Result<ConfigRecord, int> record = Stored(record_path);
  if (!record.ok()) return record.fault();
  std::string out;
  if (line.Has(kFlagJson)) {
    out = RecordToJson(*record, fields) + "\n";
  } else {
    const Charset charset = Charset::FromLocale();
    for (const RecordField* field : fields) out += FieldValue(*record, *field, charset, false) + "\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return Flushed(0);
}

int SetMode(const CommandLine& line) {
  FieldChanges changes;
  if (line.Has(kFlagJson)) {
    if (const EndNow end = OperandsBetween(line, 0, 1)) return *end;
    if (!line.operands.empty() && line.operands[0].find('=') != std::string::npos &&
        FindField(line.operands[0].substr(0, line.operands[0].find('=')))) {
      return Unexpected(line.operands[0], "with --json the fields come as one JSON object, not as pairs");
    }
    const std::string source = line.operands.empty() ? "-" : line.operands[0];
    const Result<FieldChanges> read = ReadFieldChanges(source);
    if (!read.ok()) return Fail(read.error());
    changes = *read;
  } else {
    if (line.operands.empty()) return Usage("--set needs at least one field");
    for (const std::string& pair : line.operands) {
      const size_t equals = pair.find('=');
      if (equals == std::string::npos) return Fail("expected NAME=VALUE, not " + Quoted(pair));
      const Result<const RecordField*, int> named = Named(pair.substr(0, equals));
      if (!named.ok()) return named.fault();
      const RecordField* field = *named;
      // As --load refuses a name given twice: which of the two was meant?
      if (std::exchange(changes.given[static_cast<size_t>(field - kRecordFields.data())], true)) {
        return Fail("--set: " + std::string(field->name) + " given twice");
      }
      if (const Status set =
              SetField(changes.values, *field, std::string_view(pair).substr(equals + 1), TextForm::kLoose);
          !set.ok()) {
        return Fail(set.error());
      }
    }
  }
  if (!changes.Any()) return Fail("--set: no field given");
  const std::string record_path = line.Record();
  // Decided under the lock, from the record as it is then: the fields not
  // given are kept as another writer may just have left them.
  const Decide decide = [&](const StoredRecord& now) {
    if (now.exists && LooksLikeText(now.head)) {
      return Decision::Refuse(TextInsteadOfRecord(record_path));
    }
    if (now.Whole()) return Decision::Write(changes.AppliedTo(now.Record()));
    if (changes.All()) return Decision::Write(changes.values);
    return Decision::Refuse(record_path + ": no record yet; a new one needs all " + std::string(kFieldCountWord) +
                            " fields (" + AllFieldsGiven(changes.given).error() + ")");
  };
  return ReportSave(Save(decide, line), line);
}

}  // namespace brackwen
