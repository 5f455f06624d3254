// --help and --version: the program saying what it is, --help from the
// one table of modes and options.
#include <cstdio>
#include <string>

#include "modes/entry_points.h"

namespace brackwen {
namespace {

// Printed with fputs, not as a printf format. Its last line is the heading for the table that
// HelpMode prints next, so it must stay last.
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

// Inside the quotes BRACKWEN_PC_FONT is the variable's name; outside them it is a macro, which
// must be a string literal to join its neighbours.
constexpr char kExitStatus[] =
    "Environment: BRACKWEN_PC_FONT, the PC font that --svg draws with (default\n"
    "  " BRACKWEN_PC_FONT
    ").\n"
    "Exit status: 0 saved (or shown, valid, unchanged), 1 ended without saving\n"
    "(or not valid, --diff found changes, --preview of a number out of range),\n"
    "2 failure, unreadable or usage error, 130 Ctrl-C.\n"
    "See brackwen-config(1).\n";

}  // namespace

int HelpMode(const CommandLine& line) {
  if (const EndNow end = OperandsBetween(line, 0, 0)) return *end;
  std::fputs(kUsage, stdout);
  for (const Option& option : Options()) {
    // Four blanks are as wide as "-f, ", so the long names line up with or without a short one.
    std::string left = option.short_name ? std::string("-") + option.short_name + ", " : "    ";
    left += std::string("--") + option.name;
    if (option.argument_name) {
      // A required argument is shown as "--file=RECORD", an optional one as "--show [FILE]".
      left += option.argument == Option::Argument::kRequired ? '=' : ' ';
      left += option.argument_name;
    }
    // The width pads but never cuts: "-f, --file=RECORD" has 17 characters and gets 9 blanks,
    // while a left part over 26 would push its help text out of the column.
    std::printf("  %-26s %s\n", left.c_str(), option.help);
  }
  std::fputs(kExitStatus, stdout);
  return Flushed(0);
}

int VersionMode(const CommandLine& line) {
  if (const EndNow end = OperandsBetween(line, 0, 0)) return *end;
  std::printf("brackwen-config %s\n", BRACKWEN_VERSION);
  return Flushed(0);
}

}  // namespace brackwen
