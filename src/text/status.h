// The one way every layer says that a step failed. Status: ok, or the one
// line that says what failed and why, naming the path as the user gave it;
// never an empty string standing for success. Result<T>: the value a step
// made, or the Status that says why there is none (E: a fault of its own
// kind, such as a text's line and words, or a system call's errno).
#ifndef BRACKWEN_TEXT_STATUS_H_
#define BRACKWEN_TEXT_STATUS_H_

#include <cassert>
#include <optional>
#include <string>
#include <utility>
#include <variant>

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

// The value of a step that makes nothing, for a Result whose fault is of
// its own kind: Result<Done, E>.
struct Done {};

template <typename T, typename E = Status>
class [[nodiscard]] Result {
 public:
  Result(T value) : held_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: a value is a result
  Result(E fault) : held_(std::in_place_index<1>, std::move(fault)) {}  // NOLINT: so is a fault

  bool ok() const { return held_.index() == 0; }
  T& operator*() { return std::get<0>(held_); }
  const T& operator*() const { return std::get<0>(held_); }
  T* operator->() { return &std::get<0>(held_); }
  const T* operator->() const { return &std::get<0>(held_); }
  // For a result that is not ok.
  const E& fault() const { return std::get<1>(held_); }
  const std::string& error() const requires std::is_same_v<E, Status> { return fault().error(); }

 private:
  std::variant<T, E> held_;
};

}  // namespace brackwen

#endif  // BRACKWEN_TEXT_STATUS_H_
