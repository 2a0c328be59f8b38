// The result of an operation at the edge of the program (a file write, a setting, network
// set-up): success, or failure with a short message for the user.
//
// A Status cannot be dropped silently: the class is [[nodiscard]], so every function that
// returns one is too, and a caller that has a reason to go on without looking says so with
// a (void) cast and a comment. A failure ignored by accident is how a failed save comes to
// look like a successful one.
#pragma once

#include <string>
#include <utility>

namespace mofa {

class [[nodiscard]] Status {
 public:
  Status() = default;
  static Status success() { return Status(); }
  static Status failure(std::string message) {
    Status s;
    s.ok_ = false;
    s.message_ = std::move(message);
    return s;
  }
  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  // Empty on success; otherwise says what failed and why, in the user's language.
  const std::string& message() const { return message_; }

 private:
  bool ok_ = true;
  std::string message_;
};

}  // namespace mofa
