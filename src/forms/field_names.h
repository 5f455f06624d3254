// The eleven names as a user types them: the field a name stands for, and
// the name a mistyped one was probably meant to be.
#ifndef BRACKWEN_FORMS_FIELD_NAMES_H_
#define BRACKWEN_FORMS_FIELD_NAMES_H_

#include <string>
#include <string_view>

#include "record/config_record.h"

namespace brackwen {

// The field of that name, or nullptr.
const RecordField* FindField(std::string_view name);
// The name it was probably meant to be (a different case, a letter or two
// off), or an empty view.
std::string_view CloseFieldName(std::string_view name);
// "unknown field 'Boxfore' (did you mean BoxFore?)"
std::string UnknownField(std::string_view name);
// The same for a name typed alone on the command line, where nothing else
// shows the names: with none close enough to suggest, all eleven follow,
// "unknown field 'Nope' (the fields are BoxFore, BoxBack, ..., Line4)".
std::string UnknownFieldListed(std::string_view name);

}  // namespace brackwen

#endif  // BRACKWEN_FORMS_FIELD_NAMES_H_
