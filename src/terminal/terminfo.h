// Terminfo: the few capability strings the program sends, read once from
// the terminal's description (libtinfo) with built-in xterm strings for a
// terminal type that is not known, and terminfo's padding dropped.
#ifndef BRACKWEN_TERMINAL_TERMINFO_H_
#define BRACKWEN_TERMINAL_TERMINFO_H_

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/key_decoder.h"
#include "text/status.h"

namespace brackwen {

class Terminfo {
 public:
  enum Cap {
    kCup,
    kClear,
    kEl,
    kCuf,
    kCuf1,
    kCub,
    kCub1,
    kCuu,
    kCuu1,
    kCud,
    kCud1,
    kCr,
    kSmkx,
    kRmkx,
    kSgr0,
    kCnorm,
    kSetaf,
    kSetab,
    kBold,
    kCapCount
  };

  // kFullScreen: the terminal must place the cursor and clear the screen;
  // kAsItIs: the description whatever it can do, for the caller to judge.
  enum class Need { kFullScreen, kAsItIs };
  // The description of `term` (nullptr: $TERM), or the built-in strings when
  // there is none; why not, when it lacks what `need` asks.
  static Result<Terminfo> Load(const char* term, Need need = Need::kFullScreen);

  // An empty string when the terminal lacks it.
  const std::string& operator[](Cap cap) const { return caps_[cap]; }
  // A parametrised capability for 0-based arguments.
  std::string Param(Cap cap, int a, int b = 0) const;
  // How many colours setaf and setab know; 0 for a terminal without them.
  int colors() const { return colors_; }
  // The key strings the description names, for the key decoder.
  const std::vector<KeyString>& keys() const { return keys_; }

  // The checks and fallbacks a full screen needs, after a Load that asked
  // for the description as it is; why not, when it cannot be.
  Status Complete(const char* term);

  // As if the terminal lacked this capability; for tests of the fallbacks.
  void Drop(Cap cap) { caps_[cap].clear(); }

 private:
  Terminfo() = default;

  std::array<std::string, kCapCount> caps_;
  std::vector<KeyString> keys_;
  int colors_ = 0;
  bool terminfo_ = false;                      // false: the type is unknown and the built-in strings serve
  std::array<bool, kCapCount> printf_form_{};  // a built-in string, expanded by snprintf
};

}  // namespace brackwen

#endif  // BRACKWEN_TERMINAL_TERMINFO_H_
