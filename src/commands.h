// The options that read and write the record without a terminal: --show,
// --check and --load. Each returns the program's exit status.
#ifndef BRACKWEN_COMMANDS_H_
#define BRACKWEN_COMMANDS_H_

#include <string>

namespace brackwen {

inline constexpr int kExitSaved = 0;
inline constexpr int kExitNotSaved = 1;
inline constexpr int kExitFailure = 2;
inline constexpr int kExitInterrupted = 130;

// FILE "-" is standard input for all three.
int ShowCommand(const std::string& file);
int CheckCommand(const std::string& file);
int LoadCommand(const std::string& file);

// One line on stderr, "brackwen-config: " first; returns kExitFailure.
int Fail(const std::string& message);
// Flushes standard output; a write that failed (a full disk, a closed pipe)
// is reported. Returns `status`, or kExitFailure when it failed.
int Flushed(int status);

}  // namespace brackwen

#endif  // BRACKWEN_COMMANDS_H_
