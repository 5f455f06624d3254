// KeyDecoder: a state machine over ECMA-48's shapes (ESC sequences, CSI, SS3,
// string controls, C1) and UTF-8, so that no byte of a key's sequence or of
// a terminal's own report ever becomes text, however the bytes are split.
#include "console/key_decoder.h"

#include <utility>

#include "text/utf8.h"

namespace brackwen {
namespace {

constexpr unsigned char kEsc = 0x1b;
constexpr unsigned char kBel = 0x07;
constexpr unsigned char kCsi8 = 0x9b;
constexpr unsigned char kSs38 = 0x8f;
constexpr unsigned char kSt8 = 0x9c;
// No key is longer than this; a longer sequence is consumed but not kept.
constexpr size_t kMaxSequence = 32;

bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7f; }
bool IsFinal(unsigned char byte) { return byte >= 0x40 && byte <= 0x7e; }
// Parameter (0x30-0x3f) and intermediate (0x20-0x2f) bytes.
bool IsParameter(unsigned char byte) { return byte >= 0x20 && byte <= 0x3f; }
// The C1 controls that open a string: DCS, SOS, OSC, PM, APC.
bool OpensString(unsigned char code) {
  return code == 0x90 || code == 0x98 || code == 0x9d || code == 0x9e || code == 0x9f;
}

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

// Every key known by its bytes, in one table: the control characters that
// edit or act, and the built-in VT100/xterm/Linux-console sequences in both
// the normal (ESC [) and the application (ESC O) forms.
constexpr struct {
  std::string_view bytes;
  KeyCode code;
} kKeys[] = {
    {"\r", KeyCode::kEnter},       {"\n", KeyCode::kEnter},     {"\x7f", KeyCode::kBackspace},
    {"\x08", KeyCode::kBackspace}, {"\x01", KeyCode::kHome},    {"\x05", KeyCode::kEnd},
    {"\x02", KeyCode::kLeft},      {"\x06", KeyCode::kRight},   {"\x15", KeyCode::kKillLine},
    {"\x0b", KeyCode::kKillToEnd}, {"\x0c", KeyCode::kRepaint}, {"\x03", KeyCode::kInterrupt},
    {"\x1a", KeyCode::kSuspend},   {"\x1b[21~", KeyCode::kF10}, {"\x1b[21^", KeyCode::kF10},  // rxvt's Ctrl-F10
    {"\x1b[D", KeyCode::kLeft},    {"\x1bOD", KeyCode::kLeft},  {"\x1b[C", KeyCode::kRight},
    {"\x1bOC", KeyCode::kRight},   {"\x1b[H", KeyCode::kHome},  {"\x1bOH", KeyCode::kHome},
    {"\x1b[1~", KeyCode::kHome},   {"\x1b[7~", KeyCode::kHome}, {"\x1b[F", KeyCode::kEnd},
    {"\x1bOF", KeyCode::kEnd},     {"\x1b[4~", KeyCode::kEnd},  {"\x1b[8~", KeyCode::kEnd},
    {"\x1b[3~", KeyCode::kDelete}, {"\x1bOM", KeyCode::kEnter},  // keypad Enter in application mode
};

}  // namespace

KeyDecoder::KeyDecoder() {
  for (const auto& key : kKeys) sequences_.emplace(key.bytes, Key{key.code, {}});
  // The numeric keypad in application mode: ESC O p..y are the digits.
  static constexpr std::string_view kKeypad = "p0q1r2s3t4u5v6w7x8y9n.m-k+l,j*o/";
  for (size_t i = 0; i < kKeypad.size(); i += 2) {
    sequences_.emplace(std::string("\x1bO") + kKeypad[i], Key{KeyCode::kChar, std::string(1, kKeypad[i + 1])});
  }
}

void KeyDecoder::AddSequence(std::string_view bytes, KeyCode code) {
  if (bytes.size() < 3 || static_cast<unsigned char>(bytes[0]) != kEsc || (bytes[1] != '[' && bytes[1] != 'O')) {
    return;
  }
  // vt100's kf10 is ESC O x, keypad 8 in the application mode this program
  // itself sets: there the digit wins, and F10 keeps ESC [ 2 1 ~.
  if (code == KeyCode::kF10) {
    const auto found = sequences_.find(bytes);
    if (found != sequences_.end() && found->second.code == KeyCode::kChar) return;
  }
  sequences_.insert_or_assign(std::string(bytes), Key{code, {}});
}

void KeyDecoder::Feed(std::string_view bytes, Time now, std::vector<Key>& keys) {
  if (after_cr_ && now > cr_until_) after_cr_ = false;  // a LF long after is a key of its own
  for (char c : bytes) FeedByte(static_cast<unsigned char>(c), keys);
  if (Pending()) deadline_ = now + kWait;
  if (after_cr_) cr_until_ = now + kWait;
}

std::optional<KeyDecoder::Time> KeyDecoder::Deadline() const {
  if (!Pending()) return std::nullopt;
  return deadline_;
}

void KeyDecoder::Timeout(Time now, std::vector<Key>& keys) {
  if (!Pending() || now < deadline_) return;
  if (state_ == State::kUtf8) {
    LoneBytes(keys);
  } else {
    Reset();
  }
}

void KeyDecoder::LoneBytes(std::vector<Key>& keys) {
  const std::string bytes = std::exchange(pending_, {});
  Reset();
  if (utf8_ || bytes.empty()) return;
  // In a single-byte locale each byte is a character, as typed; the bytes
  // after the first were continuation bytes, so none starts a character.
  keys.push_back({KeyCode::kChar, bytes.substr(0, 1)});
  for (size_t i = 1; i < bytes.size(); ++i) Ground(static_cast<unsigned char>(bytes[i]), keys);
}

void KeyDecoder::Reset() {
  state_ = State::kGround;
  pending_.clear();
  overlong_ = false;
  linux_function_ = false;
  previous_ = 0;
}

void KeyDecoder::Start(State state, const char* introducer) {
  Reset();
  state_ = state;
  pending_ = introducer;
}

void KeyDecoder::Append(unsigned char byte) {
  if (pending_.size() < kMaxSequence) {
    pending_ += static_cast<char>(byte);
  } else {
    overlong_ = true;
  }
}

void KeyDecoder::Complete(std::vector<Key>& keys) {
  if (!overlong_) {
    auto found = sequences_.find(pending_);
    if (found == sequences_.end()) found = sequences_.find(WithoutModifier(pending_));
    if (found != sequences_.end()) keys.push_back(found->second);
  }
  Reset();
}

void KeyDecoder::C1Control(unsigned char code) {
  if (code == kCsi8) {
    Start(State::kCsi, "\x1b[");
  } else if (code == kSs38) {
    Start(State::kSs3, "\x1bO");
  } else if (OpensString(code)) {
    Start(State::kString, "");
  }
  // Any other C1 control (a stray ST included) means nothing here.
}

void KeyDecoder::FeedByte(unsigned char byte, std::vector<Key>& keys) {
  switch (state_) {
    case State::kGround:
      return Ground(byte, keys);
    case State::kEscape:
      return Escape(byte, keys);
    case State::kCsi:
      return Csi(byte, keys);
    case State::kSs3:
      return Ss3(byte, keys);
    case State::kString:
      return String(byte, keys);
    case State::kStringEscape:
      return StringEscape(byte, keys);
    case State::kUtf8:
      return Utf8(byte, keys);
  }
}

void KeyDecoder::Escape(unsigned char byte, std::vector<Key>& keys) {
  if (byte == '[') {
    Start(State::kCsi, "\x1b[");
  } else if (byte == 'O') {
    Start(State::kSs3, "\x1bO");
  } else if (byte == ']' || byte == 'P' || byte == '_' || byte == '^' || byte == 'X') {
    Start(State::kString, "");  // OSC, DCS, APC, PM, SOS
  } else if (byte == '\\') {
    Reset();  // a stray ST: the end of a string whose start was dropped
  } else if (byte == kEsc) {
    // ESC ESC: the first one was alone; the second may start a sequence.
  } else {
    // Nothing starts with ESC and this: the ESC is dropped, the key acts.
    Reset();
    Ground(byte, keys);
  }
}

void KeyDecoder::Csi(unsigned char byte, std::vector<Key>& keys) {
  if (pending_.size() == 2 && byte == '[') {
    // The Linux console's F1..F5, ESC [ [ A..E: one more byte follows.
    linux_function_ = true;
    Append(byte);
  } else if (IsFinal(byte)) {
    Append(byte);
    Complete(keys);
  } else if (IsParameter(byte) && !linux_function_) {
    Append(byte);
  } else {
    // A control (ESC included) or a byte no CSI holds: the partial
    // sequence is dropped and the byte read afresh.
    Reset();
    Ground(byte, keys);
  }
}

void KeyDecoder::Ss3(unsigned char byte, std::vector<Key>& keys) {
  if (IsFinal(byte)) {
    Append(byte);
    Complete(keys);
  } else if (byte >= '0' && byte <= '9') {
    Append(byte);  // an old xterm's modifier, ESC O 5 D
  } else {
    Reset();
    Ground(byte, keys);
  }
}

void KeyDecoder::String(unsigned char byte, std::vector<Key>& keys) {
  if (byte == kBel || (byte == kSt8 && (!utf8_ || previous_ == 0xc2))) {
    Reset();  // the end; ST in UTF-8 is U+009C, C2 9C
  } else if (byte == kEsc) {
    state_ = State::kStringEscape;
  } else if (IsControl(byte)) {
    Reset();
    Ground(byte, keys);
  } else {
    previous_ = byte;
  }
}

void KeyDecoder::StringEscape(unsigned char byte, std::vector<Key>& keys) {
  if (byte == '\\') {
    Reset();  // ESC \ is ST
  } else {
    // Not an ST: the string is dropped and this ESC starts afresh.
    Reset();
    state_ = State::kEscape;
    FeedByte(byte, keys);
  }
}

void KeyDecoder::Utf8(unsigned char byte, std::vector<Key>& keys) {
  if ((byte & 0xc0) != 0x80) {
    // A broken character is dropped (in a single-byte locale its bytes
    // are characters of their own); this byte is read afresh.
    LoneBytes(keys);
    Ground(byte, keys);
    return;
  }
  pending_ += static_cast<char>(byte);
  if (pending_.size() < char_length_) return;
  if (!utf8_) {
    // Valid UTF-8 on a terminal the locale calls single-byte: one
    // character the record cannot hold, refused whole, never split into
    // a lead byte and a C1 control.
    char32_t code = 0;
    if (DecodeUtf8(pending_, &code) == pending_.size()) {
      keys.push_back({KeyCode::kChar, pending_});
      Reset();
    } else {
      LoneBytes(keys);
    }
    return;
  }
  if (char_length_ == 2 && static_cast<unsigned char>(pending_[0]) == 0xc2 && byte < 0xa0) {
    Reset();
    C1Control(byte);  // U+0080..U+009F: a C1 control, not a character
    return;
  }
  keys.push_back({KeyCode::kChar, pending_});
  Reset();
}

void KeyDecoder::Ground(unsigned char byte, std::vector<Key>& keys) {
  if (byte == kEsc) {
    Start(State::kEscape, "");
    return;
  }
  // CR LF from a terminal that sends both for Enter is one Enter.
  const bool after_cr = std::exchange(after_cr_, byte == '\r');
  if (byte == '\n' && after_cr) return;
  if (IsControl(byte)) {
    const char control = static_cast<char>(byte);
    const auto found = sequences_.find(std::string_view(&control, 1));
    if (found != sequences_.end()) keys.push_back(found->second);
    return;  // other control characters are dropped
  }
  if (byte < 0x80) {
    keys.push_back({KeyCode::kChar, std::string(1, static_cast<char>(byte))});
    return;
  }
  if (!utf8_) {
    if (byte < 0xa0) {
      C1Control(byte);
    } else if (byte >= 0xc2 && byte <= 0xf4) {
      // Perhaps the lead byte of a UTF-8 character: its next bytes decide.
      char_length_ = byte < 0xe0 ? 2 : byte < 0xf0 ? 3 : 4;
      Start(State::kUtf8, "");
      pending_ += static_cast<char>(byte);
    } else {
      keys.push_back({KeyCode::kChar, std::string(1, static_cast<char>(byte))});
    }
    return;
  }
  if (byte == kCsi8) {
    C1Control(byte);  // a raw 8-bit CSI from a terminal that sends them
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
  Start(State::kUtf8, "");
  pending_ += static_cast<char>(byte);
}

}  // namespace brackwen
