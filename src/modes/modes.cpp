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

}  // namespace brackwen
