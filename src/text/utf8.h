// UTF-8, strictly: no overlong forms, no surrogates, nothing above U+10FFFF.
// And Printable, which makes any bytes safe to show on a terminal and to
// hold in an XML document.
#ifndef BRACKWEN_TEXT_UTF8_H_
#define BRACKWEN_TEXT_UTF8_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace brackwen {

// The length of the valid character that `text` starts with; 0 when it
// starts with no valid character (a broken, overlong or surrogate
// sequence, a value above U+10FFFF, or nothing at all). *code gets its value.
size_t DecodeUtf8(std::string_view text, char32_t* code);

// True when `text` is the valid start of a character whose last bytes have
// not arrived yet: more may make it whole.
bool Utf8Incomplete(std::string_view text);

void AppendUtf8(std::string& out, char32_t code);

// The invisible format controls and line breaks that reorder or hide the
// text around them (bidi overrides, zero-width characters and the like).
bool IsFormatControl(char32_t code);

// The 66 noncharacters: U+FDD0..U+FDEF and the last two of every plane
// (U+FFFE, U+FFFF, U+1FFFE ...), which no text is meant to hold.
bool IsNoncharacter(char32_t code);

// `text` with every byte that could act on a terminal written \xHH: those
// below 0x20, 0x7f, the C1 controls U+0080..U+009F, the format controls
// above, the noncharacters, and any byte that is not part of a valid
// character. NUL included; the rest stays as it is. What is left is text
// that XML 1.0 can hold, so messages and the picture's title share it.
std::string Printable(std::string_view text);

// What a message echoes of what it was given: cut after 200 characters
// with "...", so that no argument fills a screen. Quoted: the same in
// single quotes.
std::string Cut(std::string_view text);
std::string Quoted(std::string_view text);

}  // namespace brackwen

#endif  // BRACKWEN_TEXT_UTF8_H_
