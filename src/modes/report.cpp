// Fail, Note, Hint and Flushed: how every mode reports.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "modes/modes.h"
#include "text/utf8.h"

namespace brackwen {

void Note(const std::string& message) {
  // Whole, with its NULs shown: fwrite, not a C string.
  const std::string line = "brackwen-config: " + Printable(message) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void Hint(const std::string& message) {
  const std::string line = Printable(message) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

int Fail(const std::string& message) {
  Note(message);
  return kExitFailure;
}

int Flushed(int status) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    return Fail(std::string("error writing standard output: ") + std::strerror(errno));
  }
  return status;
}

}  // namespace brackwen
