// RunProgram: fork, the pipes, exec; then the input fed and both outputs
// read together, so that neither side waits on the other.
#include "support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "support/proc.h"

namespace brackwen::testing {

Ran RunProgram(const std::vector<std::string>& args, const std::string& input, const std::filesystem::path& dir,
               const char* locale, const char* stdout_path, const std::vector<std::string>& environment) {
  std::vector<std::string> command = {BRACKWEN_BINARY};
  command.insert(command.end(), args.begin(), args.end());
  return RunCommand(command, input, dir, locale, stdout_path, environment);
}

Ran RunCommand(const std::vector<std::string>& command, const std::string& input, const std::filesystem::path& dir,
               const char* locale, const char* stdout_path, const std::vector<std::string>& environment) {
  // A program that does not read all of its input must not end the test.
  signal(SIGPIPE, SIG_IGN);
  // Everything the child needs is made before the fork: tests run programs
  // from many threads at once, and a child that allocates can wait forever
  // on a lock another thread held at the fork. Its pipes close on exec, so
  // no other test's child keeps them open.
  std::vector<char*> argv;
  for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const std::string lc_all = std::string("LC_ALL=") + locale;
  std::vector<char*> env = {const_cast<char*>(lc_all.c_str())};
  for (const std::string& variable : environment) env.push_back(const_cast<char*>(variable.c_str()));
  env.push_back(nullptr);
  const char* const directory = dir.c_str();
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    // Only calls that are safe after a fork in a threaded process.
    dup2(in[0], STDIN_FILENO);
    dup2(stdout_path ? open(stdout_path, O_WRONLY) : out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    if (chdir(directory) != 0) _exit(126);
    execve(argv[0], argv.data(), env.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // Fed as it is read, so that an input larger than the pipe cannot stall.
  size_t fed = 0;
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  Ran run;
  struct pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
  if (input.empty()) {
    close(in[1]);
    fds[2].fd = -1;
  }
  std::string* sinks[2] = {&run.out, &run.err};
  for (int open_fds = 2; open_fds > 0;) {
    // Silence is no end: a write may wait its 10 s for a lock. A hang is
    // the test timeout's to catch.
    if (poll(fds, 3, 30000) <= 0) break;
    if (fds[2].fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t n = write(in[1], input.data() + fed, input.size() - fed);
      if (n > 0) fed += static_cast<size_t>(n);
      if ((n < 0 && errno != EAGAIN) || fed == input.size()) {
        close(in[1]);
        fds[2].fd = -1;
      }
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[4096];
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(got));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  if (fds[2].fd >= 0) close(in[1]);
  // Its counts are read while it is a zombie, before it is reaped.
  siginfo_t ended = {};
  waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT);
  run.read_bytes = BytesReadBy(pid);
  int status = 0;
  struct rusage usage = {};
  wait4(pid, &status, 0, &usage);
  run.max_rss_kib = usage.ru_maxrss;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return run;
}

}  // namespace brackwen::testing
