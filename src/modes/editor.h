// Starting the user's editor for --edit, as a shell would, with the
// terminal as it is, and passing it the ending signals meanwhile.
#ifndef BRACKWEN_MODES_EDITOR_H_
#define BRACKWEN_MODES_EDITOR_H_

#include <string>

#include "record/file_io.h"
#include "text/status.h"

namespace brackwen {

// How the editor ended.
struct EditorExit {
  enum class How { kExited, kKilled } how;
  int status;  // kExited: the exit status; kKilled: the signal
};

// Runs $VISUAL, else $EDITOR, else the system's editor, on `path` and waits
// until it is reaped. The terminal layer's ending signals must be installed
// (Scope::kEndingOnly): they go on to the editor while it runs. Why it
// could not be run: the fork's errno.
Result<EditorExit, IoFault> RunEditor(const std::string& path);

}  // namespace brackwen

#endif  // BRACKWEN_MODES_EDITOR_H_
