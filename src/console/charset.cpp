// Charset: the code page 437 tables, built once through iconv without
// transliteration.
#include "console/charset.h"

#include <iconv.h>
#include <langinfo.h>

#include <clocale>

namespace brackwen {
namespace {

bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7f; }

// Converts one code page byte with iconv, without transliteration: a
// character the terminal cannot show exactly is not shown as something else.
std::string Convert(iconv_t cd, unsigned char byte) {
  char in = static_cast<char>(byte);
  char out[8];
  char* in_ptr = &in;
  char* out_ptr = out;
  size_t in_left = 1;
  size_t out_left = sizeof out;
  // Resets the descriptor's shift state, so that no byte's result depends on the one converted
  // before it.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  // A byte without an exact counterpart gives an empty string, which Load() takes as "no such
  // character".
  if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<size_t>(-1)) return {};
  return std::string(out, static_cast<size_t>(out_ptr - out));
}

}  // namespace

Charset::Charset(std::string codeset) : codeset_(std::move(codeset)) {}

void Charset::Load() {
  if (loaded_) return;
  // Set before the work, so a failed iconv_open is not tried again: the ASCII entries then serve
  // alone.
  loaded_ = true;
  if (codeset_.empty()) {
    // Must precede nl_langinfo, which reports on the current locale, and a C program starts in the
    // "C" one.
    std::setlocale(LC_CTYPE, "");
    codeset_ = nl_langinfo(CODESET);
  }
  for (int byte = 0x20; byte < 0x7f; ++byte) {
    to_terminal_[byte] = std::string(1, static_cast<char>(byte));
  }
  // iconv_open takes the target encoding first, the source second.
  iconv_t cd = iconv_open(codeset_.c_str(), "CP437");
  if (cd != reinterpret_cast<iconv_t>(-1)) {
    for (int byte = 0x80; byte < 0x100; ++byte) {
      std::string shown = Convert(cd, static_cast<unsigned char>(byte));
      // The terminal must show it as a character of its own, not a control.
      if (shown.empty() || (shown.size() == 1 && IsControl(static_cast<unsigned char>(shown[0])))) {
        continue;
      }
      to_terminal_[byte] = shown;
    }
    iconv_close(cd);
  }
  // The reverse table. Bytes with no character are left out, and emplace keeps the lowest byte if
  // two are shown alike.
  for (int byte = 0x20; byte < 0x100; ++byte) {
    if (!to_terminal_[byte].empty()) to_record_.emplace(to_terminal_[byte], static_cast<unsigned char>(byte));
  }
}

std::optional<unsigned char> Charset::ToRecord(std::string_view typed) {
  if (typed.size() == 1 && static_cast<unsigned char>(typed[0]) < 0x80) {
    const auto byte = static_cast<unsigned char>(typed[0]);
    if (IsControl(byte)) return std::nullopt;
    return byte;
  }
  Load();
  // In UTF-8 a typed "é" is C3 A9 and is found as byte 0x82.
  const auto found = to_record_.find(typed);
  if (found == to_record_.end()) return std::nullopt;
  return found->second;
}

std::string_view Charset::ToTerminal(unsigned char byte) {
  if (byte >= 0x20 && byte < 0x7f) {
    // Each character sits at the index of its own code, so 0x41 yields "A" without Load(); being
    // static, it outlives the returned view.
    static const std::string kAscii = [] {
      std::string s;
      for (int c = 0; c < 0x80; ++c) s += static_cast<char>(c);
      return s;
    }();
    return std::string_view(kAscii).substr(byte, 1);
  }
  const std::optional<std::string_view> shown = Character(byte);
  return shown ? *shown : "?";
}

std::optional<std::string_view> Charset::Character(unsigned char byte) {
  Load();
  if (to_terminal_[byte].empty()) return std::nullopt;
  // The view points into this object's table, so it must not outlive the Charset.
  return to_terminal_[byte];
}

bool Charset::IsUtf8() {
  // For a locale's Charset, codeset_ is empty until this has run.
  Load();
  return codeset_ == "UTF-8" || codeset_ == "utf-8" || codeset_ == "UTF8" || codeset_ == "utf8";
}

}  // namespace brackwen
