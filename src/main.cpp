// brackwen-config: the command line (getopt_long over one table, which
// --help prints too), the one mode it picks, and the exit status. With no
// mode, the dialogue on the terminal.
#include <getopt.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "dialogue/dialogue.h"
#include "modes/modes.h"
#include "modes/save_hold.h"
#include "record/record_file.h"
#include "record/record_text.h"
#include "terminal/terminal.h"

namespace {

using brackwen::Fail;
using brackwen::kExitFailure;

enum class Mode { kDialogue, kLine, kShow, kCheck, kLoad, kDiff, kGet, kSet, kEdit, kPreview, kHelp, kVersion };

// What the parser reads and --help prints, in one place.
struct Option {
  const char* name;
  char short_name;  // 0: none
  int has_arg;      // for getopt_long
  Mode mode;        // kDialogue for -f, which is no mode
  const char* argument;
  const char* help;
};

constexpr Option kOptions[] = {
    {"file", 'f', required_argument, Mode::kDialogue, "RECORD",
     "the record to read or write (default: brackwen.cnf here)"},
    {"line", 0, no_argument, Mode::kLine, nullptr, "the dialogue line by line, for a screen reader"},
    {"show", 0, optional_argument, Mode::kShow, "[FILE]", "print the record as text"},
    {"check", 0, optional_argument, Mode::kCheck, "[FILE]", "exit 0 if it holds a valid record, 1 if not"},
    {"load", 0, optional_argument, Mode::kLoad, "[TEXT]", "write the record from that text (- or none: stdin)"},
    {"diff", 0, optional_argument, Mode::kDiff, "[TEXT]", "what --load would change; writes nothing"},
    {"get", 0, optional_argument, Mode::kGet, "NAME...", "print those fields, one a line"},
    {"set", 0, optional_argument, Mode::kSet, "NAME=VALUE...", "change those fields of the record"},
    {"edit", 0, no_argument, Mode::kEdit, nullptr, "edit the record as text in $VISUAL or $EDITOR"},
    {"preview", 0, no_argument, Mode::kPreview, nullptr, "draw the record in its real colours"},
    {"help", 'h', no_argument, Mode::kHelp, nullptr, "print this help"},
    {"version", 'V', no_argument, Mode::kVersion, nullptr, "print the version"},
};

constexpr char kUsage[] =
    "Usage: brackwen-config [--help | --version]   (or -h, -V)\n"
    "       brackwen-config [-f RECORD] [MODE]\n"
    "Asks for the box, fill and text colours, a fill character and four lines of\n"
    "text for Brackwen, lists them for review, and on confirmation writes them to\n"
    "brackwen.cnf (174 bytes) in the current directory, or to RECORD.\n"
    "Keys: Enter accepts; Left, Right, Home, End, Backspace, Delete, Ctrl-U and\n"
    "Ctrl-K edit; F10 or Ctrl-C quits without saving.\n"
    "Modes and options:\n";

constexpr char kExitStatus[] =
    "Exit status: 0 saved (or shown, valid, unchanged), 1 ended without saving\n"
    "(or not valid, or --diff found changes), 2 failure or usage error, 130 Ctrl-C.\n"
    "See brackwen-config(1).\n";

void PrintHelp() {
  std::fputs(kUsage, stdout);
  for (const Option& option : kOptions) {
    std::string left = option.short_name ? std::string("-") + option.short_name + ", " : "    ";
    left += std::string("--") + option.name;
    if (option.argument) {
      left += option.has_arg == required_argument ? '=' : ' ';
      left += option.argument;
    }
    std::printf("  %-26s %s\n", left.c_str(), option.help);
  }
  std::fputs(kExitStatus, stdout);
}

int Usage(const std::string& message) {
  Fail(message);
  std::fputs("Try 'brackwen-config --help'.\n", stderr);
  return kExitFailure;
}

int Unexpected(const std::string& argument, const char* why = nullptr) {
  return Usage("unexpected argument '" + argument + "'" + (why ? std::string(": ") + why : ""));
}

// The record's bytes as they were typed, for a save that could not work.
void KeepAnswers(const brackwen::ConfigRecord& record) {
  Fail("the answers, as text for --load:");
  const std::string text = brackwen::RecordToText(record, brackwen::Charset::FromLocale());
  std::fwrite(text.data(), 1, text.size(), stderr);
}

int RunDialogue(const std::string& record_path, bool line) {
  // Everything typed would be lost to a save that cannot work: say so now.
  if (std::string refused = brackwen::CheckSavable(record_path); !refused.empty()) return Fail(refused);
  const brackwen::Charset charset = brackwen::Charset::FromLocale();
  std::string error;
  std::string note;
  std::unique_ptr<brackwen::Terminal> terminal = brackwen::Terminal::Open(charset, line, &note, &error);
  if (!terminal) return Fail(error);
  if (!note.empty()) Fail(note);

  brackwen::Outcome outcome;
  try {
    brackwen::TextConsole console(terminal->keys(), terminal->display(), charset);
    brackwen::SignalSaveHold hold;
    outcome = brackwen::RunDialogue(console, record_path, &hold);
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
      Fail(outcome.error);
      KeepAnswers(outcome.record);
      return kExitFailure;
    case Ending::kSignal:
      // Let the parent see the signal itself, now that the terminal is back.
      signal(outcome.signal, SIG_DFL);
      raise(outcome.signal);
      return 128 + outcome.signal;
  }
  return kExitFailure;
}

struct CommandLine {
  Mode mode = Mode::kDialogue;
  const char* mode_name = nullptr;
  const char* file = nullptr;  // -f
  std::vector<std::string> operands;
};

// Parses argv into one mode with its operands; a usage error's status, or
// -1 when it parsed.
int Parse(int argc, char** argv, CommandLine* line) {
  std::array<struct option, std::size(kOptions) + 1> options{};
  std::string short_options = ":";  // ':' first: a missing argument is told apart
  for (size_t i = 0; i < std::size(kOptions); ++i) {
    const Option& o = kOptions[i];
    options[i] = {o.name, o.has_arg, nullptr, o.short_name ? o.short_name : static_cast<int>(1000 + i)};
    if (o.short_name) {
      short_options += o.short_name;
      if (o.has_arg == required_argument) short_options += ':';
    }
  }
  opterr = 0;
  for (;;) {
    int index = -1;
    const int c = getopt_long(argc, argv, short_options.c_str(), options.data(), &index);
    if (c == -1) break;
    if (c == '?')
      return Unexpected(optopt && optopt < 1000 ? std::string("-") + static_cast<char>(optopt) : argv[optind - 1]);
    if (c == ':') return Usage(std::string("option '") + argv[optind - 1] + "' needs a value");
    const Option* found = nullptr;
    for (size_t i = 0; i < std::size(kOptions); ++i) {
      if (c == kOptions[i].short_name || c == static_cast<int>(1000 + i)) found = &kOptions[i];
    }
    if (!found) return Unexpected(argv[optind - 1]);
    if (found->short_name == 'f') {
      line->file = optarg;
      continue;
    }
    if (line->mode != Mode::kDialogue) return Unexpected(argv[optind - 1], "one mode at a time");
    line->mode = found->mode;
    line->mode_name = found->name;
    if (optarg) line->operands.push_back(optarg);
  }
  for (int i = optind; i < argc; ++i) line->operands.emplace_back(argv[i]);
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line;
  if (const int status = Parse(argc, argv, &line); status >= 0) return status;
  const std::vector<std::string>& operands = line.operands;
  const std::string record = line.file ? line.file : brackwen::kConfigFileName;
  auto at_most_one = [&]() { return operands.size() <= 1; };
  // Outside the dialogue the program is a filter: a closed pipe or a file
  // size limit ends it by its signal.
  if (line.mode != Mode::kDialogue && line.mode != Mode::kLine) {
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
  }
  switch (line.mode) {
    case Mode::kHelp:
    case Mode::kVersion:
    case Mode::kDialogue:
    case Mode::kLine:
    case Mode::kEdit:
    case Mode::kPreview:
      if (!operands.empty()) return Unexpected(operands[0]);
      break;
    case Mode::kShow:
    case Mode::kCheck:
      if (!at_most_one()) return Unexpected(operands[1]);
      if (line.file && !operands.empty()) return Unexpected(operands[0], "the record is named by -f already");
      break;
    case Mode::kLoad:
    case Mode::kDiff:
      if (!at_most_one()) return Unexpected(operands[1]);
      break;
    case Mode::kGet:
    case Mode::kSet:
      if (operands.empty()) return Usage(std::string("--") + line.mode_name + " needs at least one field");
      break;
  }
  const std::string operand = operands.empty() ? std::string() : operands[0];
  switch (line.mode) {
    case Mode::kHelp:
      PrintHelp();
      return brackwen::Flushed(0);
    case Mode::kVersion:
      std::printf("brackwen-config %s\n", BRACKWEN_VERSION);
      return brackwen::Flushed(0);
    case Mode::kDialogue:
    case Mode::kLine:
      return RunDialogue(record, line.mode == Mode::kLine);
    case Mode::kShow:
      return brackwen::ShowMode(operands.empty() ? record : operand);
    case Mode::kCheck:
      return brackwen::CheckMode(operands.empty() ? record : operand);
    case Mode::kLoad:
      return brackwen::LoadMode(record, operands.empty() ? "-" : operand);
    case Mode::kDiff:
      return brackwen::DiffMode(record, operands.empty() ? "-" : operand);
    case Mode::kGet:
      return brackwen::GetMode(record, operands);
    case Mode::kSet:
      return brackwen::SetMode(record, operands);
    case Mode::kEdit:
      return brackwen::EditMode(record);
    case Mode::kPreview:
      return brackwen::PreviewMode(record);
  }
  return kExitFailure;
}
