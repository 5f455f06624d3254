// The private directory --edit works in: made 0700 where nobody else could
// have planted anything, the record's text written in it, read back as the
// editor left it, and removed whole through its descriptor unless the
// user's work must be kept.
#ifndef BRACKWEN_MODES_EDIT_WORKSPACE_H_
#define BRACKWEN_MODES_EDIT_WORKSPACE_H_

#include <string>

#include "record/file_io.h"
#include "text/status.h"

namespace brackwen {

class Workspace {
 public:
  Workspace() = default;
  ~Workspace();
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  // The directory and `text` in it, named after the record.
  Status Create(const std::string& record_path, const std::string& text);
  // The text as the editor left it.
  Result<std::string> Read() const;
  // The text's path, for the editor and the messages.
  std::string file() const { return path_ + "/" + name_; }
  // Keeps the text, for the paths that would lose work: `message` as the
  // failure, then where the text is kept as a note. Returns the failure's
  // status.
  int Keep(const std::string& message);

 private:
  void RemoveEntries() const;

  std::string path_;
  std::string name_;
  UniqueFd directory_;
  bool keep_ = false;
};

}  // namespace brackwen

#endif  // BRACKWEN_MODES_EDIT_WORKSPACE_H_
