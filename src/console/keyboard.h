// KeyDecoder: terminal input bytes -> keys. Pure: the caller feeds bytes and
// tells it when the escape timeout has passed, so it can be tested without
// a terminal or a clock.
#ifndef BRACKWEN_CONSOLE_KEYBOARD_H_
#define BRACKWEN_CONSOLE_KEYBOARD_H_

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace brackwen {

enum class KeyCode {
  kChar,        // one printable character; its bytes are in Key::text
  kEnter,
  kBackspace,
  kDelete,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kKillLine,    // Ctrl-U
  kKillToEnd,   // Ctrl-K
  kRepaint,     // Ctrl-L
  kF10,
  kInterrupt,   // Ctrl-C
  kSuspend,     // Ctrl-Z
};

struct Key {
  KeyCode code = KeyCode::kChar;
  std::string text;  // for kChar: the character as the terminal encodes it

  bool operator==(const Key&) const = default;
};

class KeyDecoder {
 public:
  // The built-in VT100/xterm/Linux-console sequences, in both the normal
  // (ESC [) and the application (ESC O) forms.
  KeyDecoder();

  // Adds a sequence read from terminfo; an empty one is ignored.
  void AddSequence(std::string_view bytes, KeyCode code);
  // Multi-byte characters are collected as UTF-8 when set, else each byte
  // above 0x7f is a character of its own.
  void set_utf8(bool utf8) { utf8_ = utf8; }

  void Feed(unsigned char byte, std::vector<Key>& keys);
  void Feed(std::string_view bytes, std::vector<Key>& keys);
  // True while a sequence or character is incomplete: the caller then waits
  // only the escape timeout for more before calling Timeout().
  bool Pending() const { return !pending_.empty(); }
  // The wait ran out: an ESC alone or a cut-off sequence is dropped.
  void Timeout() { pending_.clear(); }

 private:
  void FeedEscape(unsigned char byte, std::vector<Key>& keys);
  void FeedCharacter(unsigned char byte, std::vector<Key>& keys);
  void FinishEscape(std::vector<Key>& keys);

  std::map<std::string, KeyCode, std::less<>> sequences_;
  std::string pending_;
  size_t char_length_ = 0;  // expected bytes of a pending UTF-8 character
  bool utf8_ = true;
};

}  // namespace brackwen

#endif  // BRACKWEN_CONSOLE_KEYBOARD_H_
