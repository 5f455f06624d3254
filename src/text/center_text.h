// CenterText: a text trimmed of blanks and centred in a line of a given width.
#ifndef BRACKWEN_TEXT_CENTER_TEXT_H_
#define BRACKWEN_TEXT_CENTER_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace brackwen {

// An odd pad puts the extra blank on the right; a text as long as the width
// or longer comes back trimmed, neither padded nor cut.
std::string CenterText(std::string_view text, std::int16_t width);

}  // namespace brackwen

#endif  // BRACKWEN_TEXT_CENTER_TEXT_H_
