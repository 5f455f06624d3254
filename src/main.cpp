// brackwen-config: arguments, the terminal around the dialogue, and the
// exit status.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "config.h"
#include "console/charset.h"
#include "console/tty.h"

namespace {

constexpr char kUsage[] =
    "Usage: brackwen-config [--help | --version]\n"
    "Asks for the box, fill and text colours, a fill character and four lines\n"
    "of text for Brackwen, lists them for review, and on confirmation writes\n"
    "them to brackwen.cnf (174 bytes) in the current directory.\n"
    "Keys: Enter accepts an entry; Left, Right, Home, End, Backspace, Delete,\n"
    "Ctrl-U and Ctrl-K edit it; F10 or Ctrl-C quits without saving.\n"
    "Exit status: 0 saved, 1 ended without saving, 2 failure, 130 Ctrl-C.\n"
    "See brackwen-config(1).\n";

constexpr int kExitSaved = 0;
constexpr int kExitNotSaved = 1;
constexpr int kExitFailure = 2;
constexpr int kExitInterrupted = 130;

int Fail(const std::string& message) {
  std::fprintf(stderr, "brackwen-config: %s\n", message.c_str());
  return kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    const std::string arg = argv[1];
    if (argc == 2 && (arg == "-h" || arg == "--help")) {
      std::fputs(kUsage, stdout);
      return kExitSaved;
    }
    if (argc == 2 && arg == "--version") {
      std::printf("brackwen-config %s\n", BRACKWEN_VERSION);
      return kExitSaved;
    }
    std::fprintf(stderr, "brackwen-config: unexpected argument '%s'\n", argv[1]);
    std::fputs(kUsage, stderr);
    return kExitFailure;
  }

  brackwen::Charset charset;
  std::string error;
  std::unique_ptr<brackwen::Tty> terminal = brackwen::Tty::Open(charset, &error);
  if (!terminal) return Fail(error);

  brackwen::Outcome outcome;
  try {
    brackwen::TextConsole console(*terminal, *terminal, charset);
    outcome = brackwen::RunDialogue(console);
  } catch (const std::exception& e) {
    const std::string restore_error = terminal->Stop();
    if (!restore_error.empty()) Fail(restore_error);
    return Fail(e.what());
  }
  // The status still says what became of the file; the message says that
  // the terminal needs a `stty sane`.
  const std::string restore_error = terminal->Stop();
  if (!restore_error.empty()) Fail(restore_error);

  using Ending = brackwen::Outcome::Ending;
  switch (outcome.ending) {
    case Ending::kSaved:
      return kExitSaved;
    case Ending::kNotSaved:
      return kExitNotSaved;
    case Ending::kInterrupted:
      return kExitInterrupted;
    case Ending::kSaveFailed:
      return Fail(outcome.error);
    case Ending::kSignal:
      // Let the parent see the signal itself, now that the terminal is back.
      signal(outcome.signal, SIG_DFL);
      raise(outcome.signal);
      return 128 + outcome.signal;
  }
  return kExitFailure;
}
