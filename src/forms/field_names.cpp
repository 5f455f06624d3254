// Looking a name up, and the suggestion for one that is no field's.
#include "forms/field_names.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "text/utf8.h"

namespace brackwen {
namespace {

// The edit distance (Levenshtein's) between two names with case ignored:
// the fewest letters to insert, delete or replace to turn one into the
// other, counted row by row with one row kept.
size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      const bool same =
          std::tolower(static_cast<unsigned char>(a[i - 1])) == std::tolower(static_cast<unsigned char>(b[j - 1]));
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

const RecordField* FindField(std::string_view name) {
  for (const RecordField& field : kRecordFields) {
    if (field.name == name) return &field;
  }
  return nullptr;
}

std::string_view CloseFieldName(std::string_view name) {
  std::string_view best;
  size_t best_distance = 3;  // a letter or two off, or the case alone
  for (const RecordField& field : kRecordFields) {
    const size_t distance = EditDistance(name, field.name);
    if (distance < best_distance) {
      best = field.name;
      best_distance = distance;
    }
  }
  return best;
}

std::string UnknownField(std::string_view name) {
  std::string message = "unknown field " + Quoted(name);
  if (const std::string_view close = CloseFieldName(name); !close.empty()) {
    message += " (did you mean " + std::string(close) + "?)";
  }
  return message;
}

std::string UnknownFieldListed(std::string_view name) {
  if (!CloseFieldName(name).empty()) return UnknownField(name);
  std::string message = UnknownField(name) + " (the fields are ";
  for (const RecordField& field : kRecordFields) {
    if (&field != kRecordFields.data()) message += ", ";
    message += field.name;
  }
  return message + ")";
}

}  // namespace brackwen
