#include "console/keyboard.h"

namespace brackwen {
namespace {

constexpr unsigned char kEsc = 0x1b;
// Longer escape sequences than this are garbage, not keys.
constexpr size_t kMaxSequence = 32;

// Strips the modifier parameter that xterm adds ("\e[21;2~" -> "\e[21~",
// "\e[1;5D" -> "\e[D"), so a key with Shift or Ctrl held is still the key.
std::string WithoutModifier(std::string_view seq) {
  if (seq.size() < 3 || seq[1] != '[') return std::string(seq);
  const std::string_view params = seq.substr(2, seq.size() - 3);
  const auto semicolon = params.find(';');
  if (semicolon == std::string_view::npos) return std::string(seq);
  std::string first(params.substr(0, semicolon));
  const char final_byte = seq.back();
  if (first == "1" && final_byte != '~') first.clear();
  return std::string("\x1b[") + first + final_byte;
}

KeyCode ControlKey(unsigned char byte, bool& known) {
  known = true;
  switch (byte) {
    case '\r':
    case '\n': return KeyCode::kEnter;
    case 0x7f:
    case 0x08: return KeyCode::kBackspace;
    case 0x01: return KeyCode::kHome;
    case 0x05: return KeyCode::kEnd;
    case 0x02: return KeyCode::kLeft;
    case 0x06: return KeyCode::kRight;
    case 0x15: return KeyCode::kKillLine;
    case 0x0b: return KeyCode::kKillToEnd;
    case 0x0c: return KeyCode::kRepaint;
    case 0x03: return KeyCode::kInterrupt;
    case 0x1a: return KeyCode::kSuspend;
    default: known = false; return KeyCode::kChar;
  }
}

}  // namespace

KeyDecoder::KeyDecoder() {
  static const struct {
    const char* bytes;
    KeyCode code;
  } kBuiltIn[] = {
      {"\x1b[21~", KeyCode::kF10}, {"\x1bOx", KeyCode::kF10},  // vt100's F10
      {"\x1b[D", KeyCode::kLeft},  {"\x1bOD", KeyCode::kLeft},
      {"\x1b[C", KeyCode::kRight}, {"\x1bOC", KeyCode::kRight},
      {"\x1b[H", KeyCode::kHome},  {"\x1bOH", KeyCode::kHome},
      {"\x1b[1~", KeyCode::kHome}, {"\x1b[7~", KeyCode::kHome},
      {"\x1b[F", KeyCode::kEnd},   {"\x1bOF", KeyCode::kEnd},
      {"\x1b[4~", KeyCode::kEnd},  {"\x1b[8~", KeyCode::kEnd},
      {"\x1b[3~", KeyCode::kDelete},
      {"\x1bOM", KeyCode::kEnter},  // keypad Enter in application mode
  };
  for (const auto& entry : kBuiltIn) sequences_.emplace(entry.bytes, entry.code);
}

void KeyDecoder::AddSequence(std::string_view bytes, KeyCode code) {
  if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != kEsc) return;
  sequences_.insert_or_assign(std::string(bytes), code);
}

void KeyDecoder::Feed(std::string_view bytes, std::vector<Key>& keys) {
  for (char c : bytes) Feed(static_cast<unsigned char>(c), keys);
}

void KeyDecoder::Feed(unsigned char byte, std::vector<Key>& keys) {
  if (!pending_.empty() && static_cast<unsigned char>(pending_[0]) == kEsc) {
    FeedEscape(byte, keys);
    return;
  }
  FeedCharacter(byte, keys);
}

void KeyDecoder::FeedCharacter(unsigned char byte, std::vector<Key>& keys) {
  if (!pending_.empty()) {  // inside a UTF-8 character
    if ((byte & 0xc0) == 0x80) {
      pending_ += static_cast<char>(byte);
      if (pending_.size() == char_length_) {
        keys.push_back({KeyCode::kChar, pending_});
        pending_.clear();
      }
      return;
    }
    pending_.clear();  // broken character: drop it, then read this byte afresh
  }
  if (byte == kEsc) {
    pending_ = static_cast<char>(byte);
    return;
  }
  if (byte < 0x20 || byte == 0x7f) {
    bool known = false;
    const KeyCode code = ControlKey(byte, known);
    if (known) keys.push_back({code, {}});
    return;
  }
  if (byte < 0x80 || !utf8_) {
    keys.push_back({KeyCode::kChar, std::string(1, static_cast<char>(byte))});
    return;
  }
  if ((byte & 0xe0) == 0xc0) {
    char_length_ = 2;
  } else if ((byte & 0xf0) == 0xe0) {
    char_length_ = 3;
  } else if ((byte & 0xf8) == 0xf0) {
    char_length_ = 4;
  } else {
    return;  // a stray continuation byte or an invalid lead byte
  }
  pending_ = static_cast<char>(byte);
}

void KeyDecoder::FeedEscape(unsigned char byte, std::vector<Key>& keys) {
  if (byte == kEsc && pending_.size() == 1) return;  // ESC ESC: the first one was alone
  pending_ += static_cast<char>(byte);
  const size_t n = pending_.size();
  if (n == 2) {
    if (byte != '[' && byte != 'O') {
      pending_.clear();  // Alt+key or an unknown two-byte sequence: consumed whole
    }
    return;
  }
  const bool csi = pending_[1] == '[';
  if (!csi) {  // ESC O x: always three bytes
    FinishEscape(keys);
    return;
  }
  // CSI: parameter and intermediate bytes, then one final byte 0x40-0x7e.
  // The Linux console's "\e[[A" (F1..F5) carries one more '['.
  if (byte >= 0x40 && byte <= 0x7e && !(n == 3 && byte == '[')) {
    FinishEscape(keys);
  } else if (n >= kMaxSequence || byte < 0x20) {
    pending_.clear();
  }
}

void KeyDecoder::FinishEscape(std::vector<Key>& keys) {
  auto found = sequences_.find(pending_);
  if (found == sequences_.end()) found = sequences_.find(WithoutModifier(pending_));
  if (found != sequences_.end()) keys.push_back({found->second, {}});
  pending_.clear();
}

}  // namespace brackwen
