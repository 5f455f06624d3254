// brackwen-config: getopt_long over the one table of modes and options,
// then the one mode it names (the dialogue when none), whose status is the
// exit status.
#include <getopt.h>

#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "modes/modes.h"

namespace {

using brackwen::Option;

// Parses argv into *line and the row of its mode (nullptr: the dialogue);
// nothing when it parsed, else a usage error's status.
brackwen::EndNow Parse(int argc, char** argv, brackwen::CommandLine* line, const Option** mode) {
  const std::span<const Option> table = brackwen::Options();
  std::vector<struct option> options;
  std::string short_options = ":";  // ':' first: a missing argument is told apart
  int long_index = -1;              // getopt_long's own: which long option it found
  int chosen = 0;                   // for the long options without a short form: their row + 1
  for (size_t i = 0; i < table.size(); ++i) {
    const Option& o = table[i];
    const int has_arg = o.argument == Option::Argument::kNone       ? no_argument
                        : o.argument == Option::Argument::kRequired ? required_argument
                                                                    : optional_argument;
    if (o.short_name) {
      options.push_back({o.name, has_arg, nullptr, o.short_name});
      short_options += o.short_name;
      if (has_arg == required_argument) short_options += ':';
    } else {
      options.push_back({o.name, has_arg, &chosen, static_cast<int>(i) + 1});
    }
  }
  options.push_back({});
  opterr = 0;
  for (;;) {
    chosen = 0;
    const int c = getopt_long(argc, argv, short_options.c_str(), options.data(), &long_index);
    if (c == -1) break;
    if (c == '?') {
      return brackwen::Unexpected(optopt > 0 && optopt < 128 ? std::string("-") + static_cast<char>(optopt)
                                                             : argv[optind - 1]);
    }
    if (c == ':') return brackwen::Usage(std::string("option '") + argv[optind - 1] + "' needs a value");
    const Option* found = nullptr;
    if (c == 0) {
      found = &table[static_cast<size_t>(chosen - 1)];
    } else {
      for (const Option& o : table) {
        if (o.short_name == c) found = &o;
      }
    }
    if (!found) return brackwen::Unexpected(argv[optind - 1]);
    if (found->value) {
      line->*found->value = optarg;
    } else if (found->run) {
      if (*mode) return brackwen::Unexpected(argv[optind - 1], "one mode at a time");
      *mode = found;
      line->mode = found->name;
      if (optarg) line->operands.push_back(optarg);
    } else {
      line->flags |= found->flag;
    }
  }
  for (int i = optind; i < argc; ++i) line->operands.emplace_back(argv[i]);
  // An option beside a mode that does not take it.
  for (const Option& o : table) {
    if (o.flag && (line->flags & o.flag) && !(*mode && ((*mode)->takes & o.flag))) {
      return brackwen::Usage(std::string("--") + o.name + " does not go with " +
                             (*mode ? std::string("--") + (*mode)->name : std::string("the dialogue")));
    }
  }
  return brackwen::EndNow::GoOn();
}

// `-` would be standard input to the readers and a file to the writers,
// and an empty name is no file at all.
brackwen::EndNow CheckRecordName(const brackwen::CommandLine& line) {
  if (!line.file) return brackwen::EndNow::GoOn();
  const std::string_view file = line.file;
  if (file == "-") return brackwen::Usage("-f -: a record is a file; write ./- for a file named -");
  if (file.empty()) return brackwen::Usage("-f: an empty name");
  return brackwen::EndNow::GoOn();
}

int Run(int argc, char** argv) {
  brackwen::CommandLine line;
  const Option* mode = nullptr;
  if (const brackwen::EndNow end = Parse(argc, argv, &line, &mode)) return *end;
  if (const brackwen::EndNow end = CheckRecordName(line)) return *end;
  if (!mode) return brackwen::DialogueMode(line);
  if (mode->filter) brackwen::ActAsFilter();
  return mode->run(line);
}

}  // namespace

int main(int argc, char** argv) {
  brackwen::OpenStandardStreams();
  std::set_terminate(brackwen::Terminated);
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    // Every destructor has run: the terminal is back, the workspace gone.
    brackwen::OutOfMemory();
    return brackwen::kExitFailure;
  }
}
