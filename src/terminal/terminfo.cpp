// Terminfo: capability strings through setupterm, tigetstr and tiparm; the
// printf forms of xterm's strings where the terminal type is unknown.
#include "terminal/terminfo.h"

#include <curses.h>
#include <sys/stat.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "console/screen.h"

namespace brackwen {
namespace {

// One capability the program uses: its terminfo name, the string that
// stands in where terminfo has none (parameters as printf forms), and how
// many numbers the program passes to it.
struct Capability {
  Terminfo::Cap cap;
  const char* name;
  const char* xterm;
  int parameters;
};
constexpr Capability kCaps[] = {
    {Terminfo::kCup, "cup", "\x1b[%d;%dH", 2},
    {Terminfo::kClear, "clear", "\x1b[H\x1b[2J", 0},
    {Terminfo::kEl, "el", "\x1b[K", 0},
    {Terminfo::kCuf, "cuf", "\x1b[%dC", 1},
    {Terminfo::kCuf1, "cuf1", "\x1b[C", 0},
    {Terminfo::kCub, "cub", "\x1b[%dD", 1},
    {Terminfo::kCub1, "cub1", "\b", 0},
    {Terminfo::kCuu, "cuu", "\x1b[%dA", 1},
    {Terminfo::kCuu1, "cuu1", "\x1b[A", 0},
    {Terminfo::kCud, "cud", "\x1b[%dB", 1},
    {Terminfo::kCud1, "cud1", "\n", 0},
    {Terminfo::kCr, "cr", "\r", 0},
    {Terminfo::kSmkx, "smkx", "\x1b[?1h\x1b=", 0},
    {Terminfo::kRmkx, "rmkx", "\x1b[?1l\x1b>", 0},
    {Terminfo::kSgr0, "sgr0", "\x1b[m", 0},
    {Terminfo::kCnorm, "cnorm", "\x1b[?25h", 0},
    {Terminfo::kSetaf, "setaf", "\x1b[3%dm", 1},
    {Terminfo::kSetab, "setab", "\x1b[4%dm", 1},
    {Terminfo::kBold, "bold", "\x1b[1m", 0},
};
// Each row where its capability's number says, so the table is indexed by it.
constexpr bool InCapOrder() {
  for (size_t i = 0; i < std::size(kCaps); ++i) {
    if (static_cast<size_t>(kCaps[i].cap) != i) return false;
  }
  return std::size(kCaps) == Terminfo::kCapCount;
}
static_assert(InCapOrder());

// The colours the built-in strings assume.
constexpr int kFallbackColors = 8;

// Drops terminfo's padding ("$<5>"): it is for tputs, never for the wire.
std::string WithoutPadding(const char* text) {
  std::string out;
  for (const char* p = text; *p;) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end) {
        p = end + 1;
        continue;
      }
    }
    out += *p++;
  }
  return out;
}

// A capability is handed to tiparm only when every parameter it reads is a
// number the program passes: %s or %l would read a number as a pointer,
// and %p9 a parameter that is not there.
bool SafeToExpand(std::string_view text, int parameters) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '%') continue;
    // A conversion may carry flags, a width and a precision (%:-5.2s):
    // what it converts is the letter after them.
    size_t at = i + 1;
    if (text[at] == ':') ++at;
    while (at < text.size() && std::string_view("-+# ").find(text[at]) != std::string_view::npos) ++at;
    while (at < text.size() && (std::isdigit(static_cast<unsigned char>(text[at])) || text[at] == '.')) ++at;
    if (at >= text.size()) return false;
    i = at;
    const char op = text[i];
    if (op == 's' || op == 'l') return false;
    if (op == 'p') {
      if (i + 1 >= text.size()) return false;
      const int number = text[++i] - '0';
      if (number < 1 || number > parameters) return false;
    }
  }
  return true;
}

const char* TerminfoString(const char* name) {
  char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return nullptr;
  return value;
}

// libtinfo opens the entry it finds whatever it is, so a FIFO planted
// under ~/.terminfo or $TERMINFO would hold it forever. Every place it
// would look, in its own order, is looked at first: true when nothing
// there is other than a regular file.
bool OnlyRegularEntries(const char* term) {
  if (!term) term = std::getenv("TERM");
  if (!term || !*term || std::strchr(term, '/')) return true;  // libtinfo opens nothing for these
  static const char* const kSystem[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
  std::vector<std::string> folders;
  if (const char* own = std::getenv("TERMINFO")) folders.emplace_back(own);
  if (const char* home = std::getenv("HOME")) folders.push_back(std::string(home) + "/.terminfo");
  if (const char* list = std::getenv("TERMINFO_DIRS")) {
    for (std::string_view rest = list;;) {
      const size_t colon = rest.find(':');
      folders.emplace_back(rest.substr(0, colon));  // an empty one stands for the system's
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  folders.insert(folders.end(), std::begin(kSystem), std::end(kSystem));
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term[0]));
  for (const std::string& folder : folders) {
    if (folder.empty()) continue;
    for (const std::string& sub : {std::string(1, term[0]), std::string(hex)}) {
      struct stat info;
      if (stat((folder + "/" + sub + "/" + term).c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return false;
    }
  }
  return true;
}

}  // namespace

Result<Terminfo> Terminfo::Load(const char* term, Need need) {
  Terminfo info;
  int status = 0;
  // An entry that is not a file is treated as no entry: the built-in
  // strings serve, as for an unknown TERM.
  info.terminfo_ = OnlyRegularEntries(term) && setupterm(term, STDOUT_FILENO, &status) == OK;
  for (size_t cap = 0; cap < kCapCount; ++cap) {
    if (!info.terminfo_) {
      info.caps_[cap] = kCaps[cap].xterm;
      info.printf_form_[cap] = true;
    } else if (const char* value = TerminfoString(kCaps[cap].name)) {
      info.caps_[cap] = WithoutPadding(value);
      if (kCaps[cap].parameters > 0 && !SafeToExpand(info.caps_[cap], kCaps[cap].parameters)) {
        // Never absent for that: the built-in string does what it should.
        info.caps_[cap] = kCaps[cap].xterm;
        info.printf_form_[cap] = true;
      }
    }
  }
  if (!info.terminfo_) {
    info.colors_ = kFallbackColors;
  } else {
    info.colors_ = std::max(tigetnum(const_cast<char*>("colors")), 0);
    static const struct {
      const char* name;
      KeyCode code;
    } kKeys[] = {{"kf10", KeyCode::kF10},      {"kcub1", KeyCode::kLeft}, {"kcuf1", KeyCode::kRight},
                 {"khome", KeyCode::kHome},    {"kend", KeyCode::kEnd},   {"kdch1", KeyCode::kDelete},
                 {"kbs", KeyCode::kBackspace}, {"kent", KeyCode::kEnter}};
    for (const auto& key : kKeys) {
      if (const char* value = TerminfoString(key.name)) info.keys_.push_back({value, key.code});
    }
  }
  // Everything needed is copied out; tiparm needs only the strings.
  if (info.terminfo_) del_curterm(cur_term);
  if (need == Need::kFullScreen) {
    if (Status complete = info.Complete(term); !complete.ok()) return complete;
  }
  return info;
}

Status Terminfo::Complete(const char* term) {
  if (caps_[kCup].empty()) {
    if (!term) term = std::getenv("TERM");
    return Status::Failed(std::string("terminal type '").append(term ? term : "").append("' cannot place the cursor"));
  }
  if (caps_[kCr].empty()) caps_[kCr].push_back('\r');
  if (caps_[kClear].empty()) {
    // Clearing row by row does as well, and only the first 25 rows are used.
    if (caps_[kEl].empty()) return Status::Failed("this terminal type cannot clear the screen");
    for (int row = kRows - 1; row >= 0; --row) caps_[kClear] += Param(kCup, row, 0) + caps_[kEl];
  }
  return Status::Ok();
}

std::string Terminfo::Param(Cap cap, int a, int b) const {
  const std::string& text = caps_[cap];
  if (text.empty()) return {};
  if (!printf_form_[cap]) {
    const char* result = tiparm(text.c_str(), a, b);
    return result ? WithoutPadding(result) : std::string();
  }
  char buffer[32];
  if (cap == kCup) {
    std::snprintf(buffer, sizeof buffer, text.c_str(), a + 1, b + 1);
  } else {
    std::snprintf(buffer, sizeof buffer, text.c_str(), a);
  }
  return buffer;
}

}  // namespace brackwen
