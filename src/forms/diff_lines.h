// What differs between two records, as --diff and -v show it.
#ifndef BRACKWEN_FORMS_DIFF_LINES_H_
#define BRACKWEN_FORMS_DIFF_LINES_H_

#include <optional>
#include <string>

#include "record/config_record.h"
#include "text/charset.h"

namespace brackwen {

// One line a field that differs from `before` to `after`, in record order,
// `Name: OLD -> NEW`; OLD is `(none)` where there is no record.
std::string DiffLines(const std::optional<ConfigRecord>& before, const ConfigRecord& after, const Charset& charset);

}  // namespace brackwen

#endif  // BRACKWEN_FORMS_DIFF_LINES_H_
