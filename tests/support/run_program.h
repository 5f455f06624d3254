// RunProgram: the built program as a script runs it, with pipes for its
// standard input, output and error and no terminal at all.
#ifndef BRACKWEN_TESTS_SUPPORT_RUN_PROGRAM_H_
#define BRACKWEN_TESTS_SUPPORT_RUN_PROGRAM_H_

#include <filesystem>
#include <string>
#include <vector>

namespace brackwen::testing {

struct Ran {
  int status = -1;  // the exit status, or -1 when it did not exit
  int signal = 0;   // the signal that ended it, if one did
  std::string out;
  std::string err;
  long max_rss_kib = 0;   // its peak resident memory
  size_t read_bytes = 0;  // every byte its reads had (rchar), files and pipes alike
};

// Runs `program` (the built brackwen-config unless given) in `dir` with
// `input` on its standard input, LC_ALL=`locale` and nothing else in its
// environment but `environment`; its standard output goes to `stdout_path`
// when given.
Ran RunProgram(const std::vector<std::string>& args, const std::string& input, const std::filesystem::path& dir,
               const char* locale = "C.UTF-8", const char* stdout_path = nullptr,
               const std::vector<std::string>& environment = {});
// The same for any command, its program first.
Ran RunCommand(const std::vector<std::string>& command, const std::string& input, const std::filesystem::path& dir,
               const char* locale = "C.UTF-8", const char* stdout_path = nullptr,
               const std::vector<std::string>& environment = {});

}  // namespace brackwen::testing

#endif  // BRACKWEN_TESTS_SUPPORT_RUN_PROGRAM_H_
