// The one error type of the program: its message is what the user reads.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace vt {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message, std::string details = {})
      : std::runtime_error(message), details_(std::move(details)) {}
  // More than the message says, for whoever wants to read it all (a long list of problems the
  // message sums up); empty when the message is all.
  const std::string& Details() const { return details_; }

 private:
  std::string details_;
};

// "PATH" in the quotes that messages put around file names.
inline std::string Quoted(const std::string& path) {
  return "\"" + path + "\"";
}

}  // namespace vt
