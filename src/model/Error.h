// The one error type of the program: its message is what the user reads.
#pragma once

#include <stdexcept>
#include <string>

namespace vt {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// "PATH" in the quotes that messages put around file names.
inline std::string Quoted(const std::string& path) {
  return "\"" + path + "\"";
}

}  // namespace vt
