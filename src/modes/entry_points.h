// The entry point of each mode, one a file, as the table of modes.cpp
// names them. Each checks its own operands and returns the exit status.
#ifndef BRACKWEN_MODES_ENTRY_POINTS_H_
#define BRACKWEN_MODES_ENTRY_POINTS_H_

#include "modes/modes.h"

namespace brackwen {

int LineMode(const CommandLine& line);
int ShowMode(const CommandLine& line);
int CheckMode(const CommandLine& line);
int LoadMode(const CommandLine& line);
int DiffMode(const CommandLine& line);
int GetMode(const CommandLine& line);
int SetMode(const CommandLine& line);
int EditMode(const CommandLine& line);
int PreviewMode(const CommandLine& line);
int SchemaMode(const CommandLine& line);
int CompletionMode(const CommandLine& line);
int HelpMode(const CommandLine& line);
int VersionMode(const CommandLine& line);

// Nothing when the mode has `at_least` to `at_most` operands, else the
// status of the usage error that says which one is too many or missing.
EndNow OperandsBetween(const CommandLine& line, size_t at_least, size_t at_most);

}  // namespace brackwen

#endif  // BRACKWEN_MODES_ENTRY_POINTS_H_
