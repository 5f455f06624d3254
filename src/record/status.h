// What a step that can be refused gives back: ok, or the one line that
// says what failed and why, naming the path as the user gave it. Never an
// empty string standing for success.
#ifndef BRACKWEN_RECORD_STATUS_H_
#define BRACKWEN_RECORD_STATUS_H_

#include <cassert>
#include <string>
#include <utility>

namespace brackwen {

class [[nodiscard]] Status {
 public:
  static Status Ok() { return Status(); }
  static Status Failed(std::string error) {
    assert(!error.empty());
    return Status(std::move(error));
  }

  bool ok() const { return error_.empty(); }
  // For a status that is not ok: "cannot open brackwen.cnf: Permission denied".
  const std::string& error() const { return error_; }

 private:
  Status() = default;
  explicit Status(std::string error) : error_(std::move(error)) {}
  std::string error_;
};

}  // namespace brackwen

#endif  // BRACKWEN_RECORD_STATUS_H_
