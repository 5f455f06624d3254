// Charset: the code page 437 table, and iconv for the encodings that are
// neither UTF-8 nor ASCII.
#include "text/charset.h"

#include <iconv.h>
#include <langinfo.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "text/utf8.h"

namespace brackwen {
namespace {

// Code page 437's upper half, 0x80..0xff, as Unicode.
constexpr char16_t kUpperHalf[128] = {
    0xc7,   0xfc,   0xe9,   0xe2,   0xe4,   0xe0,   0xe5,   0xe7,   0xea,   0xeb,   0xe8,   0xef,   0xee,
    0xec,   0xc4,   0xc5,   0xc9,   0xe6,   0xc6,   0xf4,   0xf6,   0xf2,   0xfb,   0xf9,   0xff,   0xd6,
    0xdc,   0xa2,   0xa3,   0xa5,   0x20a7, 0x192,  0xe1,   0xed,   0xf3,   0xfa,   0xf1,   0xd1,   0xaa,
    0xba,   0xbf,   0x2310, 0xac,   0xbd,   0xbc,   0xa1,   0xab,   0xbb,   0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255d, 0x255c, 0x255b, 0x2510, 0x2514,
    0x2534, 0x252c, 0x251c, 0x2500, 0x253c, 0x255e, 0x255f, 0x255a, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256c, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256b, 0x256a, 0x2518, 0x250c,
    0x2588, 0x2584, 0x258c, 0x2590, 0x2580, 0x3b1,  0xdf,   0x393,  0x3c0,  0x3a3,  0x3c3,  0xb5,   0x3c4,
    0x3a6,  0x398,  0x3a9,  0x3b4,  0x221e, 0x3c6,  0x3b5,  0x2229, 0x2261, 0xb1,   0x2265, 0x2264, 0x2320,
    0x2321, 0xf7,   0x2248, 0xb0,   0x2219, 0xb7,   0x221a, 0x207f, 0xb2,   0x25a0, 0xa0,
};

bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7f; }

bool NamesUtf8(const std::string& codeset) {
  return codeset == "UTF-8" || codeset == "utf-8" || codeset == "UTF8" || codeset == "utf8";
}

bool NamesAscii(const std::string& codeset) { return codeset == "ANSI_X3.4-1968" || codeset == "ASCII"; }

// One code page byte through iconv, without transliteration: a character
// the terminal cannot show exactly is not shown as something else.
std::string Convert(iconv_t cd, unsigned char byte) {
  char in = static_cast<char>(byte);
  char out[8];
  char* in_ptr = &in;
  char* out_ptr = out;
  size_t in_left = 1;
  size_t out_left = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<size_t>(-1)) return {};
  return std::string(out, static_cast<size_t>(out_ptr - out));
}

}  // namespace

char32_t CodePageCharacter(unsigned char byte) { return byte < 0x80 ? byte : kUpperHalf[byte - 0x80]; }

bool Charset::KnowsNoEncoding() const { return NamesAscii(codeset_); }

namespace {

// The glyphs the PC's text mode shows for 0x01-0x1f, and for 0x7f.
constexpr char32_t kControlGlyphs[32] = {
    0,      0x263a, 0x263b, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25d8, 0x25cb, 0x25d9,
    0x2642, 0x2640, 0x266a, 0x266b, 0x263c, 0x25ba, 0x25c4, 0x2195, 0x203c, 0x00b6, 0x00a7,
    0x25ac, 0x21a8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221f, 0x2194, 0x25b2, 0x25bc,
};
constexpr char32_t kDeleteGlyph = 0x2302;

}  // namespace

char32_t CodePageGlyph(unsigned char byte) {
  if (byte < 0x20) return kControlGlyphs[byte];
  if (byte == 0x7f) return kDeleteGlyph;
  return CodePageCharacter(byte);
}

std::optional<unsigned char> ControlForGlyph(char32_t code) {
  if (code == kDeleteGlyph) return 0x7f;
  for (unsigned char byte = 1; byte < 0x20; ++byte) {
    if (kControlGlyphs[byte] == code) return byte;
  }
  return std::nullopt;
}

std::string ControlGlyphFault(std::string_view character, char32_t code, std::string_view escape) {
  const std::optional<unsigned char> byte = ControlForGlyph(code);
  if (!byte) return {};
  char hex[8];
  std::snprintf(hex, sizeof hex, "%02x", *byte);
  // Appended piece by piece: GCC 12 at -O2 misreads the chain of temporaries.
  std::string what = "'";
  what.append(character).append("' stands for the control byte 0x").append(hex).append(" here; write ");
  what.append(escape).append(hex);
  return what;
}

Charset::Charset(std::string codeset) : codeset_(std::move(codeset)), utf8_(NamesUtf8(codeset_)) {
  for (size_t byte = 0x20; byte < 0x7f; ++byte) to_terminal_[byte] = std::string(1, static_cast<char>(byte));
  if (utf8_) {
    for (size_t byte = 0x80; byte < 0x100; ++byte) {
      AppendUtf8(to_terminal_[byte], CodePageCharacter(static_cast<unsigned char>(byte)));
    }
  } else if (NamesAscii(codeset_)) {
    // No encoding is known: a byte is a character, as the format says, and
    // only the controls (0x80-0x9f among them) are never shown raw.
    for (size_t byte = 0xa0; byte < 0x100; ++byte) to_terminal_[byte] = std::string(1, static_cast<char>(byte));
  } else {
    iconv_t cd = iconv_open(codeset_.c_str(), "CP437");
    if (cd != reinterpret_cast<iconv_t>(-1)) {
      for (size_t byte = 0x80; byte < 0x100; ++byte) {
        std::string shown = Convert(cd, static_cast<unsigned char>(byte));
        // The terminal must show it as a character of its own, not a control.
        if (shown.empty() || (shown.size() == 1 && IsControl(static_cast<unsigned char>(shown[0])))) continue;
        to_terminal_[byte] = shown;
      }
      iconv_close(cd);
    }
  }
  for (size_t byte = 0x20; byte < 0x100; ++byte) {
    if (!to_terminal_[byte].empty()) to_record_.emplace(to_terminal_[byte], static_cast<unsigned char>(byte));
  }
}

Charset Charset::FromLocale() {
  // The variable that names LC_CTYPE, as setlocale reads them. Where it
  // names its codeset, or is the C locale, that is the answer, and the
  // locale's files need not be loaded at start.
  const char* name = nullptr;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    name = std::getenv(variable);
    if (name && *name) break;
  }
  const std::string_view locale = name ? name : "";
  if (locale.empty() || locale == "C" || locale == "POSIX") return Charset("ANSI_X3.4-1968");
  if (const size_t dot = locale.find('.'); dot != std::string_view::npos) {
    const std::string_view codeset = locale.substr(dot + 1, locale.find('@', dot) - dot - 1);
    if (NamesUtf8(std::string(codeset))) return Charset("UTF-8");
  }
  std::setlocale(LC_CTYPE, "");
  return Charset(nl_langinfo(CODESET));
}

std::optional<unsigned char> Charset::ToRecord(std::string_view typed) const {
  if (typed.size() == 1 && static_cast<unsigned char>(typed[0]) < 0x80) {
    const auto byte = static_cast<unsigned char>(typed[0]);
    if (IsControl(byte)) return std::nullopt;
    return byte;
  }
  const auto found = to_record_.find(typed);
  if (found == to_record_.end()) return std::nullopt;
  return found->second;
}

std::string_view Charset::ToTerminal(unsigned char byte) const {
  const std::optional<std::string_view> shown = Character(byte);
  return shown ? *shown : "?";
}

std::optional<std::string_view> Charset::Character(unsigned char byte) const {
  if (to_terminal_[byte].empty()) return std::nullopt;
  return to_terminal_[byte];
}

}  // namespace brackwen
