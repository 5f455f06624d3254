// --completion bash|zsh: the completion scripts, shell text of their own
// (completion.bash, completion.zsh, built into the program), their words
// filled in from the table of options as --help is, so neither can drift
// from what the parser takes. Options complete as options, files after the
// ones that name a file (and in -fNAME and --file=NAME), a JSON file after
// --set --json, the field names not yet given after --get and NAME= after
// --set; zsh shows each field with the field table's description, as it
// shows each option with its help.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "modes/completion_scripts.h"
#include "modes/entry_points.h"
#include "record/config_record.h"
#include "text/utf8.h"

namespace brackwen {
namespace {

// How each row's option is written on a command line: "--file", "-f".
std::vector<std::string> Spellings(const std::function<bool(const Option&)>& wanted) {
  std::vector<std::string> spellings;
  for (const Option& option : Options()) {
    if (!wanted(option)) continue;
    spellings.push_back(std::string("--") + option.name);
    if (option.short_name) spellings.push_back(std::string("-") + option.short_name);
  }
  return spellings;
}

std::vector<std::string> Completing(Completes kind) {
  return Spellings([kind](const Option& option) { return option.completes == kind; });
}

std::vector<std::string> Flagging(Flag flag) {
  return Spellings([flag](const Option& option) { return option.flag == flag; });
}

std::string Joined(const std::vector<std::string>& words, std::string_view between) {
  std::string joined;
  for (const std::string& word : words) joined += (joined.empty() ? "" : std::string(between)) + word;
  return joined;
}

std::vector<std::string> FieldNames(const char* after) {
  std::vector<std::string> names;
  names.reserve(kRecordFields.size());
  for (const RecordField& field : kRecordFields) names.push_back(std::string(field.name) + after);
  return names;
}

// `text` with each placeholder replaced by its words, read once from the
// start: a word put in is never read again for a placeholder.
std::string Filled(std::string_view text, std::initializer_list<std::pair<std::string_view, std::string>> words) {
  std::string filled;
  for (size_t at = 0; at < text.size();) {
    const auto* word = std::find_if(words.begin(), words.end(),
                                    [&](const auto& pair) { return text.substr(at).starts_with(pair.first); });
    if (word == words.end()) {
      filled += text[at++];
    } else {
      filled += word->second;
      at += word->first.size();
    }
  }
  return filled;
}

// The bash script, its words from the table where the @NAMES@ stand. Files
// complete through bash-completion's own _filedir where that library is
// loaded; else compgen -f read line by line with -o filenames, so that
// readline quotes each name as one word and marks a directory with '/'.
// Where the reply is more or less than the name (-fNAME, a name after '='),
// the script quotes it itself. None ever splits, globs or runs a name.
std::string Bash() {
  const auto file_options = [](Option::Argument argument) {
    return Spellings([argument](const Option& option) {
      return option.completes == Completes::kFiles && option.argument == argument;
    });
  };
  // -fNAME: getopt_long reads the rest of the word as the argument.
  std::vector<std::string> attached;
  for (const Option& option : Options()) {
    if (option.completes == Completes::kFiles && option.argument == Option::Argument::kRequired && option.short_name) {
      attached.push_back(std::string("-") + option.short_name + "?*");
    }
  }
  return Filled(kBashScript, {{"@NAMES_MODE@", Joined(Completing(Completes::kFieldNames), "|")},
                              {"@ASSIGNMENTS_MODE@", Joined(Completing(Completes::kFieldAssignments), "|")},
                              {"@JSON_FLAG@", Joined(Flagging(kFlagJson), "|")},
                              {"@SHELLS_OPTION@", Joined(Completing(Completes::kShells), "|")},
                              {"@FILE_OPTION@", Joined(file_options(Option::Argument::kRequired), "|")},
                              {"@ATTACHED_FILE_OPTION@", Joined(attached, "|")},
                              {"@FILE_MODES@", Joined(file_options(Option::Argument::kOptional), "|")},
                              {"@OPTIONS@", Joined(Spellings([](const Option&) { return true; }), " ")},
                              {"@NAMES@", Joined(FieldNames(""), " ")},
                              {"@ASSIGNMENTS@", Joined(FieldNames("="), " ")}});
}

// A description inside one of zsh's _arguments option words: a bracket, a
// colon or a quote would end that part of the word early.
std::string ZshText(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (*p == '[' || *p == ']' || *p == ':' || *p == '\\') out += '\\';
    if (*p == '\'') {
      out += "'\\''";
      continue;
    }
    out += *p;
  }
  return out;
}

// One word in single quotes, as zsh reads it back unchanged.
std::string ZshQuoted(std::string_view text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Within a zsh arithmetic test: one of these options is among the words
// given.
std::string ZshGiven(const std::vector<std::string>& spellings) {
  std::vector<std::string> tests;
  tests.reserve(spellings.size());
  for (const std::string& spelling : spellings) tests.push_back("${given[(Ie)" + spelling + "]}");
  return Joined(tests, " || ");
}

// The _arguments word of each option: its spellings, its help and what
// its argument completes to.
std::vector<std::string> ZshOptionSpecs() {
  std::vector<std::string> specs;
  for (const Option& option : Options()) {
    const std::string name = std::string("--") + option.name;
    std::string action;
    switch (option.completes) {
      case Completes::kFiles:
        action = ":file:_files";
        break;
      case Completes::kShells:
        action = ":shell:(bash zsh)";
        break;
      case Completes::kNothing:
      case Completes::kFieldNames:
      case Completes::kFieldAssignments:
        break;
    }
    // An optional argument must follow '=', as getopt_long reads it.
    const char* joined = option.argument == Option::Argument::kRequired   ? "="
                         : option.argument == Option::Argument::kOptional ? "=-"
                                                                          : "";
    const std::string help = "[" + ZshText(option.help) + "]";
    if (option.short_name) {
      const std::string short_name = std::string("-") + option.short_name;
      const std::string short_joined = option.argument == Option::Argument::kRequired ? "+" : "";
      specs.push_back("'(" + short_name + " " + name + ")'{" + short_name + short_joined + "," + name + joined + "}'" +
                      help + action + "'");
    } else {
      specs.push_back("'" + name + joined + help + (option.argument == Option::Argument::kOptional ? ":" : "") +
                      action + "'");
    }
  }
  return specs;
}

// The zsh script. Its one colon in '*:argument:->arguments' is needed:
// '::' would narrow $words to the arguments, and the look for --get and
// --set after it would never find them.
std::string Zsh() {
  // Each field as _describe takes it, NAME:description.
  std::vector<std::string> fields;
  fields.reserve(kRecordFields.size());
  for (const RecordField& field : kRecordFields) {
    fields.push_back(ZshQuoted(std::string(field.name) + ":" + std::string(field.description)));
  }
  return Filled(kZshScript, {{"@FIELDS@", Joined(fields, " ")},
                             {"@OPTION_SPECS@", Joined(ZshOptionSpecs(), " \\\n  ")},
                             {"@NAMES_MODE_GIVEN@", ZshGiven(Completing(Completes::kFieldNames))},
                             {"@ASSIGNMENTS_MODE_GIVEN@", ZshGiven(Completing(Completes::kFieldAssignments))},
                             {"@JSON_FLAG_GIVEN@", ZshGiven(Flagging(kFlagJson))}});
}

}  // namespace

int CompletionMode(const CommandLine& line) {
  if (const EndNow end = OperandsBetween(line, 1, 1)) return *end;
  const std::string& shell = line.operands[0];
  std::string script;
  if (shell == "bash") {
    script = Bash();
  } else if (shell == "zsh") {
    script = Zsh();
  } else {
    return Usage("--completion knows bash and zsh, not " + Quoted(shell));
  }
  std::fwrite(script.data(), 1, script.size(), stdout);
  return Flushed(0);
}

}  // namespace brackwen
