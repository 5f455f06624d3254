// KeyDecoder: terminal input bytes -> keys. Pure: the caller feeds bytes with
// the time they came and asks it to give up on a partial sequence once its
// deadline has passed, so it is tested with a fake clock and no terminal.
#ifndef BRACKWEN_CONSOLE_KEY_DECODER_H_
#define BRACKWEN_CONSOLE_KEY_DECODER_H_

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brackwen {

enum class KeyCode {
  kChar,  // one printable character; its bytes are in Key::text
  kEnter,
  kBackspace,
  kDelete,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kKillLine,   // Ctrl-U
  kKillToEnd,  // Ctrl-K
  kRepaint,    // Ctrl-L
  kF10,
  kInterrupt,  // Ctrl-C
  kSuspend,    // Ctrl-Z
};

struct Key {
  KeyCode code = KeyCode::kChar;
  std::string text;  // for kChar: the character as the terminal encodes it

  bool operator==(const Key&) const = default;
};

// A key's string as a terminal description gives it (terminfo's kf10 ...).
struct KeyString {
  std::string bytes;
  KeyCode code;
};

class KeyDecoder {
 public:
  using Time = std::chrono::steady_clock::time_point;
  // How long a started sequence or character waits for its next byte: long
  // enough for a slow or busy link, and never felt, since the bytes decide
  // wherever they can and the wait only ends what can never complete.
  static constexpr std::chrono::milliseconds kWait{500};

  // The built-in VT100/xterm/Linux-console sequences, in both the normal
  // (ESC [) and the application (ESC O) forms, and the application keypad.
  KeyDecoder();

  // Adds a key string that begins with ESC [ or ESC O; others are ignored.
  // It takes the place of a built-in one with the same bytes.
  void AddSequence(std::string_view bytes, KeyCode code);
  // Multi-byte characters are collected as UTF-8 when set, else each byte
  // from 0xa0 is a character of its own and 0x80-0x9f are C1 controls; then
  // a valid multi-byte UTF-8 character is still one key (which a single-byte
  // record cannot hold), never a lead byte and a C1 control.
  void set_utf8(bool utf8) { utf8_ = utf8; }

  void Feed(std::string_view bytes, Time now, std::vector<Key>& keys);
  // While a sequence or character is incomplete: when to give up on it.
  std::optional<Time> Deadline() const;
  bool Pending() const { return state_ != State::kGround; }
  // Ends the incomplete sequence or character if its deadline has passed:
  // a sequence is dropped; a character's bytes, in a single-byte locale,
  // are each a character of their own and go to `keys`.
  void Timeout(Time now, std::vector<Key>& keys);

 private:
  enum class State { kGround, kEscape, kCsi, kSs3, kString, kStringEscape, kUtf8 };

  // One byte, by the state it finds the decoder in: one function a state.
  void FeedByte(unsigned char byte, std::vector<Key>& keys);
  void Ground(unsigned char byte, std::vector<Key>& keys);
  void Escape(unsigned char byte, std::vector<Key>& keys);
  void Csi(unsigned char byte, std::vector<Key>& keys);
  void Ss3(unsigned char byte, std::vector<Key>& keys);
  void String(unsigned char byte, std::vector<Key>& keys);
  void StringEscape(unsigned char byte, std::vector<Key>& keys);
  void Utf8(unsigned char byte, std::vector<Key>& keys);
  void C1Control(unsigned char code);
  void Start(State state, const char* introducer);
  void Append(unsigned char byte);
  void Complete(std::vector<Key>& keys);
  void Reset();
  void LoneBytes(std::vector<Key>& keys);

  // Every key by its bytes: the table's controls and sequences, the
  // keypad's, and the terminal description's.
  std::map<std::string, Key, std::less<>> sequences_;
  State state_ = State::kGround;
  std::string pending_;          // the sequence so far, as ESC [ or ESC O ...; or the UTF-8 bytes
  bool overlong_ = false;        // longer than any key: consumed, never matched
  bool linux_function_ = false;  // the Linux console's ESC [ [ x
  size_t char_length_ = 0;       // expected bytes of a pending UTF-8 character
  unsigned char previous_ = 0;   // the byte before, inside a string control
  Time deadline_{};
  bool utf8_ = true;
  bool after_cr_ = false;  // the last byte was a CR: a LF within the wait is part of the same Enter
  Time cr_until_{};
};

}  // namespace brackwen

#endif  // BRACKWEN_CONSOLE_KEY_DECODER_H_
