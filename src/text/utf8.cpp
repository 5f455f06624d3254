// Strict UTF-8 decoding and the \xHH form of bytes that must not reach a
// terminal, or an XML document, raw.
#include "text/utf8.h"

#include <algorithm>
#include <cstdio>

namespace brackwen {

// Decodes, encodes and filters UTF-8 one character at a time. Printable and Cut step through a
// text by the length DecodeUtf8 returns, and both take a 0 as one stray byte so that they still
// move on. Where a 0 comes from a text that ends early, Utf8Incomplete tells whether more bytes
// could help. Quoted builds on Cut, which only shortens; the escaping is done in Printable alone.
size_t DecodeUtf8(std::string_view text, char32_t* code) {
  if (text.empty()) return 0;
  const auto lead = static_cast<unsigned char>(text[0]);
  size_t length = 0;
  char32_t value = 0;
  char32_t lowest = 0;  // below this the same value had a shorter form
  if (lead < 0x80) {
    *code = lead;
    return 1;
  } else if ((lead & 0xe0) == 0xc0) {
    length = 2;
    value = lead & 0x1f;
    lowest = 0x80;
  } else if ((lead & 0xf0) == 0xe0) {
    length = 3;
    value = lead & 0x0f;
    lowest = 0x800;
  } else if ((lead & 0xf8) == 0xf0) {
    length = 4;
    value = lead & 0x07;
    lowest = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xc0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3f);
  }
  // Overlong forms end here: c0 80 gives 0, below the 0x80 where two bytes begin. Leads f5 to f7
  // pass the bit tests above but give values past 0x10ffff. *code is left untouched on failure.
  if (value < lowest || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return 0;
  *code = value;
  return length;
}

bool Utf8Incomplete(std::string_view text) {
  if (text.empty()) return false;
  const auto lead = static_cast<unsigned char>(text[0]);
  size_t length = 0;
  // c0 and c1 are left out because two bytes led by them give at most 0x7f, which is overlong
  // whatever follows.
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
  } else {
    return false;
  }
  if (text.size() >= length) return false;
  for (size_t i = 1; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80) return false;
  }
  return true;
}

bool IsFormatControl(char32_t code) {
  return code == 0xad || code == 0x61c || code == 0x180e || (code >= 0x200b && code <= 0x200f) ||
         (code >= 0x2028 && code <= 0x202e) || (code >= 0x2060 && code <= 0x206f) || code == 0xfeff ||
         (code >= 0xfff9 && code <= 0xfffb) || (code >= 0xe0000 && code <= 0xe007f);
}

// The mask drops the plane and the lowest bit, so 0x1fffe and 0x1ffff both come to 0xfffe.
bool IsNoncharacter(char32_t code) { return (code >= 0xfdd0 && code <= 0xfdef) || (code & 0xfffe) == 0xfffe; }

// `code` is not checked: a surrogate would come out as three bytes that DecodeUtf8 refuses. U+00E9
// takes the two-byte branch and gives c3 a9.
void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xc0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3f));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xe0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (code & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (code & 0x3f));
  }
}

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  auto escape = [&out](std::string_view bytes) {
    for (char c : bytes) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
      out += hex;
    }
  };
  while (!text.empty()) {
    char32_t code = 0;
    const size_t length = DecodeUtf8(text, &code);
    if (length == 0) {
      // Only one byte goes, so a valid character right after a broken lead is kept: e2 41 becomes
      // \xe2 and then A.
      escape(text.substr(0, 1));
      text.remove_prefix(1);
      continue;
    }
    const std::string_view character = text.substr(0, length);
    if (code < 0x20 || code == 0x7f || (code >= 0x80 && code <= 0x9f) || IsFormatControl(code) ||
        IsNoncharacter(code)) {
      // Written byte by byte, not as a code point: U+0085 becomes \xc2\x85.
      escape(character);
    } else {
      out += character;
    }
    text.remove_prefix(length);
  }
  return out;
}

std::string Cut(std::string_view text) {
  constexpr size_t kLongest = 200;
  size_t at = 0;
  for (size_t characters = 0; at < text.size() && characters < kLongest; ++characters) {
    char32_t code = 0;
    at += std::max<size_t>(DecodeUtf8(text.substr(at), &code), 1);  // a stray byte counts as one
  }
  std::string cut(text.substr(0, at));
  // A text of exactly 200 characters has nothing left over and gets no dots.
  if (at < text.size()) cut += "...";
  return cut;
}

std::string Quoted(std::string_view text) {
  // Appended piece by piece: GCC 12 at -O2 misreads the chain of temporaries.
  std::string quoted(1, '\'');
  quoted += Cut(text);
  quoted += '\'';
  return quoted;
}

}  // namespace brackwen
