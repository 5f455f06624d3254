// --get and --set: single fields of the stored record, as sysctl and git
// config do it. --set checks every pair before it writes anything.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "modes/entry_points.h"
#include "modes/record_input.h"
#include "modes/saving.h"
#include "record/record_json.h"
#include "record/record_text.h"

namespace brackwen {
namespace {

// The field named, or nullptr after saying so (with the name it was
// probably meant to be).
const RecordField* Named(const std::string& name) {
  if (const RecordField* field = FindField(name)) return field;
  Fail(UnknownField(name));
  return nullptr;
}

// The stored record, or nothing after saying why; a missing one points to
// --load, which writes a whole record.
std::optional<ConfigRecord> Stored(const std::string& path) {
  std::optional<ConfigRecord> record;
  if (ReadRecordIfAny(path, &record) && !record) {
    Fail("cannot open " + path + ": " + std::strerror(ENOENT) + "; --load writes a whole record");
  }
  return record;
}

}  // namespace

int GetMode(const CommandLine& line) {
  if (line.operands.empty()) return Usage("--get needs at least one field");
  const std::string record_path = line.Record();
  std::vector<const RecordField*> fields;
  for (const std::string& name : line.operands) {
    const RecordField* field = Named(name);
    if (!field) return kExitFailure;
    // An object has each key once.
    if (line.Has(kFlagJson) && std::find(fields.begin(), fields.end(), field) != fields.end()) {
      return Fail("--get: " + std::string(field->name) + " given twice");
    }
    fields.push_back(field);
  }
  const std::optional<ConfigRecord> record = Stored(record_path);
  if (!record) return kExitFailure;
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
  if (line.operands.empty()) return Usage("--set needs at least one field");
  const std::string record_path = line.Record();
  const std::vector<std::string>& pairs = line.operands;
  std::optional<ConfigRecord> record = Stored(record_path);
  if (!record) return kExitFailure;
  std::array<bool, kRecordFields.size()> given{};
  for (const std::string& pair : pairs) {
    const size_t equals = pair.find('=');
    if (equals == std::string::npos) return Fail("expected NAME=VALUE, not '" + pair + "'");
    const RecordField* field = Named(pair.substr(0, equals));
    if (!field) return kExitFailure;
    // As --load refuses a name given twice: which of the two was meant?
    if (std::exchange(given[static_cast<size_t>(field - kRecordFields.data())], true)) {
      return Fail("--set: " + std::string(field->name) + " given twice");
    }
    std::string what;
    if (!SetField(*record, *field, std::string_view(pair).substr(equals + 1), TextForm::kLoose, &what)) {
      return Fail(what);
    }
  }
  return SaveAndReport(*record, line);
}

}  // namespace brackwen
