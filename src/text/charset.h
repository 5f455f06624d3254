// Charset: the record's single-byte characters (code page 437, the PC text
// set) against the terminal's encoding. Built whole at construction and
// const after it: UTF-8 and ASCII from a fixed table, other encodings
// through iconv without transliteration. ASCII is the C locale's, where no
// encoding is known: every byte from 0xa0 stands for itself.
#ifndef BRACKWEN_TEXT_CHARSET_H_
#define BRACKWEN_TEXT_CHARSET_H_

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace brackwen {

class Charset {
 public:
  // A fixed encoding by iconv name ("UTF-8", "ISO-8859-1", "ANSI_X3.4-1968").
  explicit Charset(std::string codeset);
  // The encoding of the locale the environment names (LC_CTYPE).
  static Charset FromLocale();

  // The code page byte of one typed character, or nothing when the code page
  // lacks it or it is a control character.
  std::optional<unsigned char> ToRecord(std::string_view typed) const;
  // How the terminal shows a code page byte; never a control character.
  std::string_view ToTerminal(unsigned char byte) const;
  // The same, or nothing where the encoding has no such character ("?"
  // stands in for it on the screen).
  std::optional<std::string_view> Character(unsigned char byte) const;
  bool IsUtf8() const { return utf8_; }
  // The C/POSIX locale: no encoding is known, and a byte is a character.
  bool KnowsNoEncoding() const;

 private:
  std::string codeset_;
  bool utf8_ = false;
  std::array<std::string, 256> to_terminal_;
  std::map<std::string, unsigned char, std::less<>> to_record_;
};

// The Unicode character a code page 437 byte stands for in its text-mode
// glyphs; bytes below 0x20 and 0x7f are controls here and map to themselves.
char32_t CodePageCharacter(unsigned char byte);

// What the PC's text mode shows for every byte, the controls too (0x01 ☺,
// 0x7f ⌂), for a picture, which has no terminal to drive; 0 for 0x00.
char32_t CodePageGlyph(unsigned char byte);

// The control byte whose text-mode glyph `code` is (0x01 for ☺, 0x7f for
// ⌂), for a message saying how that byte is written; nothing for any other.
std::optional<unsigned char> ControlForGlyph(char32_t code);

// "'☺' stands for the control byte 0x01 here; write \x01", `escape` the
// form's own way to write a byte ("\\x" in the text, "\\u00" in JSON); an
// empty string where `character` is no such glyph.
std::string ControlGlyphFault(std::string_view character, char32_t code, std::string_view escape);

}  // namespace brackwen

#endif  // BRACKWEN_TEXT_CHARSET_H_
