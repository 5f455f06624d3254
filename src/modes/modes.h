// The modes beside the dialogue, one entry point each, and what they share:
// the exit statuses and the one way a message reaches stderr. Each returns
// the program's exit status.
#ifndef BRACKWEN_MODES_MODES_H_
#define BRACKWEN_MODES_MODES_H_

#include <string>
#include <vector>

namespace brackwen {

inline constexpr int kExitSaved = 0;
inline constexpr int kExitNotSaved = 1;
inline constexpr int kExitFailure = 2;
inline constexpr int kExitInterrupted = 130;

// FILE and TEXT "-" are standard input.
int ShowMode(const std::string& file);
int CheckMode(const std::string& file);
int LoadMode(const std::string& record, const std::string& text);
int DiffMode(const std::string& record, const std::string& text);
int GetMode(const std::string& record, const std::vector<std::string>& names);
int SetMode(const std::string& record, const std::vector<std::string>& pairs);
int EditMode(const std::string& record);
int PreviewMode(const std::string& record);

// One line on stderr, "brackwen-config: " first, with every byte that could
// act on a terminal written \xHH; returns kExitFailure.
int Fail(const std::string& message);
// Flushes standard output; a write that failed (a full disk) is reported.
// Returns `status`, or kExitFailure when it failed.
int Flushed(int status);

}  // namespace brackwen

#endif  // BRACKWEN_MODES_MODES_H_
