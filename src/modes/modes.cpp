// The one table of modes and options, and what it serves: --help, the
// usage errors, and the record the command line names.
#include "modes/modes.h"

#include <cstdio>
#include <string>

#include "modes/entry_points.h"
#include "record/record_file.h"

namespace brackwen {
namespace {

using Argument = Option::Argument;

constexpr unsigned kNone = 0;

constexpr Option kOptions[] = {
    {"file", 'f', Argument::kRequired, "RECORD", nullptr, 0, kNone, false, Completes::kFiles,
     "the record to read or write (default: brackwen.cnf here)"},
    {"line", 0, Argument::kNone, nullptr, LineMode, 0, kNone, false, Completes::kNothing,
     "the dialogue line by line, for a screen reader"},
    {"show", 0, Argument::kOptional, "[FILE]", ShowMode, 0, kFlagJson, true, Completes::kFiles,
     "print the record as text"},
    {"check", 0, Argument::kOptional, "[FILE]", CheckMode, 0, kNone, true, Completes::kFiles,
     "exit 0 if it holds a valid record, 1 if not, 2 if unreadable"},
    {"load", 0, Argument::kOptional, "[TEXT]", LoadMode, 0, kFlagJson | kFlagVerbose | kFlagBackup | kFlagDryRun, true,
     Completes::kFiles, "write the record from that text (- or none: stdin)"},
    {"diff", 0, Argument::kOptional, "[TEXT]", DiffMode, 0, kFlagJson, true, Completes::kFiles,
     "what --load would change; writes nothing"},
    {"get", 0, Argument::kOptional, "NAME...", GetMode, 0, kFlagJson, true, Completes::kFieldNames,
     "print those fields, one a line"},
    {"set", 0, Argument::kOptional, "NAME=VALUE...", SetMode, 0, kFlagJson | kFlagVerbose | kFlagBackup | kFlagDryRun,
     true, Completes::kFieldAssignments, "change those fields (with --json: one object from [TEXT])"},
    {"edit", 0, Argument::kNone, nullptr, EditMode, 0, kFlagVerbose | kFlagBackup, true, Completes::kNothing,
     "edit the record as text in $VISUAL or $EDITOR"},
    {"preview", 0, Argument::kNone, nullptr, PreviewMode, 0, kNone, true, Completes::kNothing,
     "draw the record in its real colours"},
    {"schema", 0, Argument::kNone, nullptr, SchemaMode, 0, kNone, true, Completes::kNothing,
     "print the JSON Schema of the record's JSON object"},
    {"completion", 0, Argument::kRequired, "SHELL", CompletionMode, 0, kNone, true, Completes::kShells,
     "print the completion script for bash or zsh"},
    {"json", 0, Argument::kNone, nullptr, nullptr, kFlagJson, kNone, false, Completes::kNothing,
     "JSON in and out: --show, --get, --diff, --load, --set, and -v's report"},
    {"verbose", 'v', Argument::kNone, nullptr, nullptr, kFlagVerbose, kNone, false, Completes::kNothing,
     "--load, --set, --edit: say what was written, or unchanged"},
    {"backup", 0, Argument::kNone, nullptr, nullptr, kFlagBackup, kNone, false, Completes::kNothing,
     "--load, --set, --edit: copy the record beside it before a change"},
    {"dry-run", 'n', Argument::kNone, nullptr, nullptr, kFlagDryRun, kNone, false, Completes::kNothing,
     "--load, --set: everything but the write; the status as the write's"},
    {"help", 'h', Argument::kNone, nullptr, HelpMode, 0, kNone, true, Completes::kNothing, "print this help"},
    {"version", 'V', Argument::kNone, nullptr, VersionMode, 0, kNone, true, Completes::kNothing, "print the version"},
};

constexpr char kUsage[] =
    "Usage: brackwen-config [--help | --version]   (or -h, -V)\n"
    "       brackwen-config [-f RECORD] [MODE]\n"
    "Asks for the box, fill and text colours, a fill character and four lines of\n"
    "text for Brackwen, lists them for review, and on confirmation writes them to\n"
    "brackwen.cnf (174 bytes) in the current directory, or to RECORD.\n"
    "Keys: Enter accepts; Left, Right, Home, End, Ctrl-A, Ctrl-E, Ctrl-B, Ctrl-F\n"
    "move; Backspace, Delete, Ctrl-U, Ctrl-K erase; Ctrl-L redraws; Ctrl-Z\n"
    "suspends; F10 or Ctrl-C quits without saving.\n"
    "Modes and options:\n";

constexpr char kExitStatus[] =
    "Exit status: 0 saved (or shown, valid, unchanged), 1 ended without saving\n"
    "(or not valid, --diff found changes, --preview of a number out of range),\n"
    "2 failure, unreadable or usage error, 130 Ctrl-C.\n"
    "See brackwen-config(1).\n";

}  // namespace

std::span<const Option> Options() { return kOptions; }

std::string CommandLine::Record() const { return file ? file : kConfigFileName; }

int Usage(const std::string& message) {
  Fail(message);
  std::fputs("Try 'brackwen-config --help'.\n", stderr);
  return kExitFailure;
}

int Unexpected(const std::string& argument, const char* why) {
  return Usage("unexpected argument '" + argument + "'" + (why ? std::string(": ") + why : ""));
}

int OperandsBetween(const CommandLine& line, size_t at_least, size_t at_most) {
  if (line.operands.size() > at_most) return Unexpected(line.operands[at_most]);
  if (line.operands.size() < at_least) return Usage(std::string("--") + line.mode + " needs an argument");
  return -1;
}

int HelpMode(const CommandLine& line) {
  if (const int status = OperandsBetween(line, 0, 0); status >= 0) return status;
  std::fputs(kUsage, stdout);
  for (const Option& option : kOptions) {
    std::string left = option.short_name ? std::string("-") + option.short_name + ", " : "    ";
    left += std::string("--") + option.name;
    if (option.argument_name) {
      left += option.argument == Argument::kRequired ? '=' : ' ';
      left += option.argument_name;
    }
    std::printf("  %-26s %s\n", left.c_str(), option.help);
  }
  std::fputs(kExitStatus, stdout);
  return Flushed(0);
}

int VersionMode(const CommandLine& line) {
  if (const int status = OperandsBetween(line, 0, 0); status >= 0) return status;
  std::printf("brackwen-config %s\n", BRACKWEN_VERSION);
  return Flushed(0);
}

}  // namespace brackwen
