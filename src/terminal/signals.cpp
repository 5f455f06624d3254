// Signals: the handlers, the self-pipe, and the crash restore, with only
// async-signal-safe calls (write, tcsetattr, raise) inside a handler.
#include "terminal/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace brackwen {
namespace {

// Set by the handlers and read by the key loop. The fences keep the
// compiler from moving other memory accesses across them.
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_suspend = 0;
volatile sig_atomic_t g_continued = 0;
volatile sig_atomic_t g_ending_signal = 0;
volatile sig_atomic_t g_wake_write = -1;
volatile sig_atomic_t g_child = 0;  // the foreground child the ending signals go on to

// The crash restore: the modes and the text are written before the flag
// that lets the handler use them.
struct termios g_crash_modes;
constexpr size_t kCrashTextSize = 64;  // cursor to the last row, keypad off, cursor on
char g_crash_text[kCrashTextSize];
size_t g_crash_text_length = 0;
volatile sig_atomic_t g_crash_fd = -1;

void Wake() {
  const int fd = g_wake_write;
  if (fd >= 0) {
    [[maybe_unused]] ssize_t ignored = write(fd, "", 1);
  }
}

void OnSignal(int sig) {
  const int saved_errno = errno;
  switch (sig) {
    case SIGWINCH:
      g_resized = 1;
      break;
    case SIGTSTP:
      g_suspend = 1;
      break;
    case SIGCONT:
      g_continued = 1;
      break;
    default: {
      const pid_t child = g_child;
      // The terminal sent it to the child's process group too.
      if (child > 0 && (sig == SIGINT || sig == SIGQUIT)) break;
      g_ending_signal = sig;
      if (child > 0) kill(child, sig);
      break;
    }
  }
  std::atomic_signal_fence(std::memory_order_seq_cst);
  Wake();
  errno = saved_errno;
}

// For the signals that cannot wait for the key loop: a crash, or a trap
// that returning from the handler would only raise again.
void OnCrash(int sig) {
  Signals::RestoreAfterCrash();
  signal(sig, SIG_DFL);
  raise(sig);
}

// Every signal whose default action ends the program, apart from the
// crashes: each puts the terminal back and is raised again. SIGKILL and
// SIGSTOP cannot be caught; SIGTSTP, SIGCONT and SIGWINCH have their own.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,  SIGPIPE,
                                  SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT};
constexpr int kJobSignals[] = {SIGWINCH, SIGTSTP, SIGCONT};
constexpr int kTrapSignals[] = {SIGTRAP, SIGSYS};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Each signal that ends the program: the list above and the real-time ones.
template <typename Act>
void ForEachEnding(Act act) {
  for (int sig : kEndingSignals) act(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) act(sig);
}

int g_wake_pipe[2] = {-1, -1};

struct sigaction Action(void (*handler)(int), unsigned flags) {
  struct sigaction action = {};
  action.sa_handler = handler;
  action.sa_flags = static_cast<int>(flags);
  sigemptyset(&action.sa_mask);
  return action;
}

}  // namespace

Result<std::unique_ptr<Signals>> Signals::Install(Scope scope) {
  std::unique_ptr<Signals> signals(new Signals);
  if (pipe2(g_wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    return Status::Failed(std::string("cannot set up signal handling: ") + std::strerror(errno));
  }
  g_resized = 0;
  g_suspend = 0;
  g_continued = 0;
  g_ending_signal = 0;
  g_child = 0;
  g_wake_write = g_wake_pipe[1];
  auto install = [&](int sig, void (*handler)(int), unsigned flags) {
    Saved saved{sig, {}};
    const struct sigaction action = Action(handler, flags);
    if (sigaction(sig, &action, &saved.action) == 0) signals->saved_.push_back(saved);
  };
  // No SA_RESTART: a blocking read returns, and its caller looks. A mode
  // with a child in front is a filter, whose SIGXFSZ stays ignored: a size
  // limit met is its write's error, not an ending.
  ForEachEnding([&](int sig) {
    if (scope == Scope::kEndingOnly && sig == SIGXFSZ) return;
    install(sig, OnSignal, 0u);
  });
  if (scope == Scope::kTerminal) {
    for (int sig : kJobSignals) install(sig, OnSignal, 0u);
    for (int sig : kTrapSignals) install(sig, OnCrash, static_cast<unsigned>(SA_RESETHAND));
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // The sanitizers report crashes themselves and restore nothing; without
    // them, a crash must not leave the operator's terminal in raw mode.
    for (int sig : kCrashSignals) install(sig, OnCrash, static_cast<unsigned>(SA_RESETHAND));
#endif
  }
  // The signals handled here must reach us, whatever the parent blocked.
  sigset_t handled;
  sigemptyset(&handled);
  for (const Saved& saved : signals->saved_) sigaddset(&handled, saved.sig);
  sigprocmask(SIG_UNBLOCK, &handled, &signals->saved_mask_);
  return signals;
}

Signals::~Signals() {
  DisarmCrashRestore();
  // In reverse: the actions as they were, then the mask, then the pipe.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) sigaction(it->sig, &it->action, nullptr);
  sigprocmask(SIG_SETMASK, &saved_mask_, nullptr);
  g_wake_write = -1;
  g_child = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  for (int& fd : g_wake_pipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

int Signals::wake_fd() const { return g_wake_pipe[0]; }

void Signals::Drain() const {
  char drain[64];
  while (read(g_wake_pipe[0], drain, sizeof drain) > 0) {
  }
}

int Signals::Ending() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  return g_ending_signal;
}

namespace {
bool TakeFlag(volatile sig_atomic_t& flag) {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (!flag) return false;
  flag = 0;
  return true;
}
}  // namespace

Signals::Event Signals::Take() const {
  using Kind = Event::Kind;
  if (const int ending = Ending(); ending != 0) return {Kind::kEnd, ending};
  if (TakeFlag(g_suspend)) return {Kind::kSuspend};
  if (TakeFlag(g_continued)) return {Kind::kContinued};  // kill -CONT after -STOP
  if (TakeFlag(g_resized)) return {Kind::kResized};
  return {};
}

void Signals::PassTo(pid_t child) {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_child = child;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

sigset_t Signals::EndingSet() {
  sigset_t set;
  sigemptyset(&set);
  ForEachEnding([&set](int sig) { sigaddset(&set, sig); });
  return set;
}

void Signals::DefaultInChild() {
  const struct sigaction by_default = Action(SIG_DFL, 0);
  ForEachEnding([&by_default](int sig) { sigaction(sig, &by_default, nullptr); });
}

void Signals::ActAsFilter() {
  signal(SIGPIPE, SIG_DFL);
  signal(SIGXFSZ, SIG_IGN);
}

void Signals::EndBy(int sig) {
  signal(sig, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
  _exit(128 + sig);  // a signal whose default is to go on
}

void Signals::StopProcess() {
  const struct sigaction by_default = Action(SIG_DFL, 0);
  const struct sigaction ours = Action(OnSignal, 0);
  sigaction(SIGTSTP, &by_default, nullptr);
  raise(SIGTSTP);
  // Running again.
  sigaction(SIGTSTP, &ours, nullptr);
  TakeFlag(g_continued);  // our own continue is no event
}

void Signals::ArmCrashRestore(int fd, const struct termios& modes, std::string_view text) {
  g_crash_fd = -1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_crash_modes = modes;
  g_crash_text_length = std::min(text.size(), kCrashTextSize);
  if (g_crash_text_length > 0) std::memcpy(g_crash_text, text.data(), g_crash_text_length);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_crash_fd = fd;
}

void SignalsHeld::Begin() {
  if (held_) return;
  sigset_t blocked;
  sigfillset(&blocked);
  sigdelset(&blocked, SIGXFSZ);
  for (int sig : kCrashSignals) sigdelset(&blocked, sig);
  sigprocmask(SIG_BLOCK, &blocked, &saved_mask_);
  const struct sigaction ignore = Action(SIG_IGN, 0);
  sigaction(SIGXFSZ, &ignore, &saved_xfsz_);
  held_ = true;
}

void SignalsHeld::End() {
  if (!held_) return;
  sigaction(SIGXFSZ, &saved_xfsz_, nullptr);
  sigprocmask(SIG_SETMASK, &saved_mask_, nullptr);
  held_ = false;
}

void Signals::RestoreAfterCrash() {
  const int fd = g_crash_fd;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (fd >= 0) {
    [[maybe_unused]] ssize_t ignored = write(fd, g_crash_text, g_crash_text_length);
    tcsetattr(fd, TCSANOW, &g_crash_modes);
  }
}

void Signals::DisarmCrashRestore() {
  g_crash_fd = -1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

}  // namespace brackwen
