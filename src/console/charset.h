// Charset: the record's single-byte characters (code page 437, the PC text
// set) against the terminal's encoding from the locale. Set up lazily, on the
// first character above ASCII, so a plain ASCII run never pays for the
// locale or iconv.
#ifndef BRACKWEN_CONSOLE_CHARSET_H_
#define BRACKWEN_CONSOLE_CHARSET_H_

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace brackwen {

class Charset {
 public:
  // The terminal's encoding comes from the locale (LC_CTYPE) when first needed.
  Charset() = default;
  // A fixed encoding by iconv name ("UTF-8", "ISO-8859-1", "ANSI_X3.4-1968").
  explicit Charset(std::string codeset);

  // The code page byte of one typed character, or nothing when the code page
  // lacks it or it is a control character.
  std::optional<unsigned char> ToRecord(std::string_view typed);
  // How the terminal shows a code page byte; never a control character.
  std::string_view ToTerminal(unsigned char byte);
  // The same, or nothing where the encoding has no such character ("?"
  // stands in for it on the screen).
  std::optional<std::string_view> Character(unsigned char byte);
  bool IsUtf8();

 private:
  void Load();

  std::string codeset_;
  bool loaded_ = false;
  std::array<std::string, 256> to_terminal_;
  std::map<std::string, unsigned char, std::less<>> to_record_;
};

}  // namespace brackwen

#endif  // BRACKWEN_CONSOLE_CHARSET_H_
