// The one table of modes and options, and what it serves: --help, the
// usage errors, and the record the command line names.
#include "modes/modes.h"

#include <string>

#include "modes/entry_points.h"
#include "record/record_file.h"
#include "text/utf8.h"

namespace brackwen {
namespace {

using Argument = Option::Argument;

// Each entry sets exactly one of run (a mode), flag (a switch) or value (the CommandLine member
// for its argument). --help prints the entries in this order. The designators must follow the
// order in which Option declares its members, and those left out take their defaults. A flag's
// help text names the modes that have it in takes, so the two change together: kFlagDryRun stands
// in takes of load and set, and the text of dry-run names --load and --set.
constexpr Option kOptions[] = {
    {.name = "file",
     .short_name = 'f',
     .argument = Argument::kRequired,
     .argument_name = "RECORD",
     .value = &CommandLine::file,
     .completes = Completes::kFiles,
     .help = "the record to read or write (default: brackwen.cnf here)"},
    {.name = "line", .run = LineMode, .help = "the dialogue line by line, for a screen reader"},
    {.name = "show",
     .argument = Argument::kOptional,
     .argument_name = "[FILE]",
     .run = ShowMode,
     .takes = kFlagJson,
     .filter = true,
     .completes = Completes::kFiles,
     .help = "print the record as text"},
    {.name = "check",
     .argument = Argument::kOptional,
     .argument_name = "[FILE]",
     .run = CheckMode,
     .filter = true,
     .completes = Completes::kFiles,
     .help = "exit 0 if it holds a valid record, 1 if not, 2 if unreadable"},
    {.name = "load",
     .argument = Argument::kOptional,
     .argument_name = "[TEXT]",
     .run = LoadMode,
     .takes = kFlagJson | kFlagVerbose | kFlagBackup | kFlagDryRun,
     .filter = true,
     .completes = Completes::kFiles,
     .help = "write the record from that text (- or none: stdin)"},
    {.name = "diff",
     .argument = Argument::kOptional,
     .argument_name = "[TEXT]",
     .run = DiffMode,
     .takes = kFlagJson,
     .filter = true,
     .completes = Completes::kFiles,
     .help = "what --load would change; writes nothing"},
    {.name = "get",
     .argument = Argument::kOptional,
     .argument_name = "NAME...",
     .run = GetMode,
     .takes = kFlagJson,
     .filter = true,
     .completes = Completes::kFieldNames,
     .help = "print those fields, one a line"},
    {.name = "set",
     .argument = Argument::kOptional,
     .argument_name = "NAME=VALUE...",
     .run = SetMode,
     .takes = kFlagJson | kFlagVerbose | kFlagBackup | kFlagDryRun,
     .filter = true,
     .completes = Completes::kFieldAssignments,
     .help = "change those fields (with --json: one object from [TEXT])"},
    {.name = "edit",
     .run = EditMode,
     .takes = kFlagVerbose | kFlagBackup,
     .filter = true,
     .help = "edit the record as text in $VISUAL or $EDITOR"},
    {.name = "preview",
     .run = PreviewMode,
     .takes = kFlagSvg,
     .filter = true,
     .help = "draw the record in its real colours"},
    {.name = "schema", .run = SchemaMode, .filter = true, .help = "print the JSON Schema of the record's JSON object"},
    {.name = "completion",
     .argument = Argument::kRequired,
     .argument_name = "SHELL",
     .run = CompletionMode,
     .filter = true,
     .completes = Completes::kShells,
     .help = "print the completion script for bash or zsh"},
    {.name = "json",
     .flag = kFlagJson,
     .help = "JSON in and out: --show, --get, --diff, --load, --set, and -v's report"},
    {.name = "verbose",
     .short_name = 'v',
     .flag = kFlagVerbose,
     .help = "--load, --set, --edit: say what was written, or unchanged"},
    {.name = "backup", .flag = kFlagBackup, .help = "--load, --set, --edit: copy the record beside it before a change"},
    {.name = "dry-run",
     .short_name = 'n',
     .flag = kFlagDryRun,
     .help = "--load, --set: everything but the write; the status as the write's"},
    {.name = "svg", .flag = kFlagSvg, .help = "--preview: the record as an SVG picture, on standard output"},
    {.name = "help", .short_name = 'h', .run = HelpMode, .filter = true, .help = "print this help"},
    {.name = "version", .short_name = 'V', .run = VersionMode, .filter = true, .help = "print the version"},
};

}  // namespace

// The span points into a constant array that lives as long as the program, so callers may keep it.
// Its length comes from the array, so a new entry needs no count changed.
std::span<const Option> Options() { return kOptions; }

// A null file means none was named, and the default is a relative name, found in the directory the
// program runs in.
std::string CommandLine::Record() const { return file ? file : kConfigFileName; }

// Returns the failure status, so that a mode can report and leave in one statement, as GetMode
// does when it has no operands.
int Usage(const std::string& message) {
  Fail(message);
  Hint("Try 'brackwen-config --help'.");
  return kExitFailure;
}

// A null why leaves out the colon and the reason; SetMode gives one when a NAME=VALUE pair comes
// with --json.
int Unexpected(const std::string& argument, const char* why) {
  return Usage("unexpected argument " + Quoted(argument) + (why ? std::string(": ") + why : ""));
}

// Callers return the status at once if the result tests true, before they read or write anything.
EndNow OperandsBetween(const CommandLine& line, size_t at_least, size_t at_most) {
  // Names the first operand too many: with at_most 1 and operands "a b", 2 > 1 and operands[1] is
  // "b". The index is valid because the size is greater than at_most.
  if (line.operands.size() > at_most) return Unexpected(line.operands[at_most]);
  // With at_least 0 this can't be reached, as no size is below zero.
  if (line.operands.size() < at_least) return Usage(std::string("--") + line.mode + " needs an argument");
  return EndNow::GoOn();
}

}  // namespace brackwen
