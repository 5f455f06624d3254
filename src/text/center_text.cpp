// CenterText: trim, then pad both sides, the odd blank on the right.
#include "text/center_text.h"

namespace brackwen {

std::string CenterText(std::string_view text, std::int16_t width) {
  const auto first = text.find_first_not_of(' ');
  const std::string_view trimmed =
      first == std::string_view::npos ? std::string_view() : text.substr(first, text.find_last_not_of(' ') - first + 1);
  const int pad = width - static_cast<int>(trimmed.size());
  if (pad <= 0) return std::string(trimmed);
  std::string line(static_cast<size_t>(pad / 2), ' ');
  line += trimmed;
  line.append(static_cast<size_t>(pad - pad / 2), ' ');
  return line;
}

}  // namespace brackwen
