// The modes and options of the command line, as one table that main's
// getopt_long, --help, the manual's test and the completions all read; the
// command line as parsed; and what every mode shares: the exit statuses
// and the one way a message reaches stderr. Each mode is one entry point in
// a file of its own and returns the program's exit status.
#ifndef BRACKWEN_MODES_MODES_H_
#define BRACKWEN_MODES_MODES_H_

#include <span>
#include <string>
#include <vector>

namespace brackwen {

inline constexpr int kExitSaved = 0;
inline constexpr int kExitNotSaved = 1;
inline constexpr int kExitFailure = 2;
inline constexpr int kExitInterrupted = 130;

// What the options beside the mode ask for. A mode's row says which of
// them it takes; any other is a usage error.
enum Flag : unsigned {
  kFlagJson = 1u << 0,     // --json
  kFlagVerbose = 1u << 1,  // -v, --verbose
  kFlagBackup = 1u << 2,   // --backup
  kFlagDryRun = 1u << 3,   // -n, --dry-run
  kFlagSvg = 1u << 4,      // --svg
};

// The command line as main parsed it.
struct CommandLine {
  const char* mode = nullptr;  // the mode's option, as the table names it; nullptr: the dialogue
  const char* file = nullptr;  // -f, if given
  std::vector<std::string> operands;
  unsigned flags = 0;
  bool Has(Flag flag) const { return (flags & flag) != 0; }
  // The record: -f, or brackwen.cnf here.
  std::string Record() const;
};

// How an option's argument, and the words after it, are completed.
enum class Completes { kNothing, kFiles, kFieldNames, kFieldAssignments, kShells };

// One row of the table: a mode (`run`), an option beside a mode (`flag`),
// or an option that gives the command line a value (`value`). Rows are
// written with designated initializers; what a row does not name is off.
struct Option {
  enum class Argument { kNone, kOptional, kRequired };
  const char* name = nullptr;  // the long option
  char short_name = 0;         // 0: none
  Argument argument = Argument::kNone;
  const char* argument_name = nullptr;        // as --help shows it
  int (*run)(const CommandLine&) = nullptr;   // a mode's entry point
  const char* CommandLine::*value = nullptr;  // where the option's argument goes
  unsigned flag = 0;                          // for an option beside a mode: the Flag it sets
  unsigned takes = 0;                         // for a mode: the Flags it takes
  bool filter = false;                        // a mode without the terminal: a closed pipe ends it by its signal
  Completes completes = Completes::kNothing;
  const char* help = nullptr;
};

// Every option, in the order --help gives them. -f is the first; the
// dialogue, the mode without an option, is the entry point of none.
std::span<const Option> Options();
// The dialogue on the terminal: the mode when none is named.
int DialogueMode(const CommandLine& line);

// A step that may end the program at once: the exit status to end with,
// or go on. `if (const EndNow end = Step()) return *end;`
class [[nodiscard]] EndNow {
 public:
  EndNow(int status) : ends_(true), status_(status) {}  // NOLINT: an exit status ends the program
  static EndNow GoOn() { return EndNow(); }
  explicit operator bool() const { return ends_; }
  // For one that ends: its exit status.
  int operator*() const { return status_; }

 private:
  EndNow() = default;
  bool ends_ = false;
  int status_ = 0;
};

// A usage error: one line naming it, then the pointer to --help; exit 2.
int Usage(const std::string& message);
// "unexpected argument 'x'", with why when given.
int Unexpected(const std::string& argument, const char* why = nullptr);

// The three kinds of message, each one line on stderr with every byte that
// could act on a terminal written \xHH. Fail: a failure, "brackwen-config: "
// first; returns kExitFailure. Note: what is no failure (a note, "no
// changes made", the answers kept), the same way. Hint: where to look next,
// as it stands ("Try 'brackwen-config --help'.").
int Fail(const std::string& message);
void Note(const std::string& message);
void Hint(const std::string& message);
// Note's line, as it would write it.
std::string NoteLine(const std::string& message);
// Lines that must not be lost unseen (the answers of a save that failed):
// on stderr, or when it was closed at start or will not take them, on the
// terminal.
void Keep(const std::string& lines);

// At start: descriptors 0, 1 and 2 that are closed opened on /dev/null, so
// that no file the program opens becomes a standard stream and a child
// never starts with one closed.
void OpenStandardStreams();
// Outside the dialogue the program is a filter: a closed pipe ends it by
// its signal, and a file size limit met by a write is that write's error
// to report, never an ending by the signal part way.
void ActAsFilter();
// The one line of a program out of memory, written without allocating.
void OutOfMemory();
// std::terminate's handler: out of memory is that line and exit 2, with
// the terminal restored; anything else aborts as before.
[[noreturn]] void Terminated();

// Flushes standard output; a write that failed (a full disk) is reported.
// Returns `status`, or kExitFailure when it failed.
int Flushed(int status);

}  // namespace brackwen

#endif  // BRACKWEN_MODES_MODES_H_
