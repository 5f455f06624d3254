// Starting the user's editor for --edit, as a shell would, with the
// terminal as it is, and passing it the ending signals meanwhile.
#ifndef BRACKWEN_MODES_EDITOR_H_
#define BRACKWEN_MODES_EDITOR_H_

#include <string>

namespace brackwen {

struct EditorExit {
  enum class How { kExited, kKilled, kNotRun } how = How::kNotRun;
  int status = 0;  // kExited: the exit status; kKilled: the signal; kNotRun: the errno
};

// Runs $VISUAL, else $EDITOR, else the system's editor, on `path` and waits
// until it is reaped. The terminal layer's ending signals must be installed
// (Scope::kEndingOnly): they go on to the editor while it runs.
EditorExit RunEditor(const std::string& path);

}  // namespace brackwen

#endif  // BRACKWEN_MODES_EDITOR_H_
