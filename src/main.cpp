// brackwen-config: the command line, the terminal around the dialogue, and
// the exit status.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "commands.h"
#include "config.h"
#include "console/charset.h"
#include "console/tty.h"

namespace {

using brackwen::Fail;
using brackwen::kExitFailure;

constexpr char kUsage[] =
    "Usage: brackwen-config [--help | --version]\n"
    "       brackwen-config --show [FILE] | --check [FILE] | --load [FILE]\n"
    "With no option, asks for the box, fill and text colours, a fill character\n"
    "and four lines of text for Brackwen, lists them for review, and on\n"
    "confirmation writes them to brackwen.cnf (174 bytes) in the current directory.\n"
    "Keys: Enter accepts an entry; Left, Right, Home, End, Backspace, Delete,\n"
    "Ctrl-U and Ctrl-K edit it; F10 or Ctrl-C quits without saving.\n"
    "  --show [FILE]   print the record in FILE (brackwen.cnf) as text\n"
    "  --check [FILE]  exit 0 if FILE holds a valid record, 1 if not\n"
    "  --load [FILE]   write brackwen.cnf from that text, read from FILE or\n"
    "                  standard input (FILE absent or -)\n"
    "Exit status: 0 saved (or shown, or valid), 1 ended without saving (or not\n"
    "valid), 2 failure, 130 Ctrl-C.\n"
    "See brackwen-config(1).\n";

int BadArgument(const char* argument) {
  std::fprintf(stderr, "brackwen-config: unexpected argument '%s'\nTry 'brackwen-config --help'.\n", argument);
  return kExitFailure;
}

int RunDialogue() {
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
      return brackwen::kExitSaved;
    case Ending::kNotSaved:
      return brackwen::kExitNotSaved;
    case Ending::kInterrupted:
      return brackwen::kExitInterrupted;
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

}  // namespace

int main(int argc, char** argv) {
  if (argc == 1) return RunDialogue();
  const std::string option = argv[1];
  if (option == "-h" || option == "--help" || option == "--version") {
    if (argc > 2) return BadArgument(argv[2]);
    if (option == "--version") {
      std::printf("brackwen-config %s\n", BRACKWEN_VERSION);
    } else {
      std::fputs(kUsage, stdout);
    }
    return brackwen::Flushed(0);
  }
  if (option == "--show" || option == "--check" || option == "--load") {
    if (argc > 3) return BadArgument(argv[3]);
    const char* default_file = option == "--load" ? "-" : brackwen::kConfigFileName;
    const std::string file = argc == 3 ? argv[2] : default_file;
    // A FILE that looks like an option is a mistyped option, "-" aside.
    if (file.size() > 1 && file[0] == '-') return BadArgument(file.c_str());
    if (option == "--show") return brackwen::ShowCommand(file);
    if (option == "--check") return brackwen::CheckCommand(file);
    return brackwen::LoadCommand(file);
  }
  return BadArgument(argv[1]);
}
