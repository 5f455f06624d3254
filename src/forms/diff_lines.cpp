// The --diff lines, from the values as the text writer gives them.
#include "forms/diff_lines.h"

#include "forms/text_writer.h"

namespace brackwen {

std::string DiffLines(const std::optional<ConfigRecord>& before, const ConfigRecord& after, const Charset& charset) {
  std::string out;
  for (const RecordField& field : kRecordFields) {
    const std::string new_value = FieldValue(after, field, charset);
    const std::string old_value = before ? FieldValue(*before, field, charset) : "(none)";
    if (old_value != new_value) out += std::string(field.name) + ": " + old_value + " -> " + new_value + "\n";
  }
  return out;
}

}  // namespace brackwen
