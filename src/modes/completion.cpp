// --completion bash|zsh: a completion script made from the table of
// options, as --help is, so neither can drift from what the parser takes.
// Options complete as options, files after the ones that name a file, the
// field names after --get and NAME= after --set.
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "modes/entry_points.h"
#include "record/config_record.h"
#include "text/utf8.h"

namespace brackwen {
namespace {

// Which rows' words a pattern takes, by the argument they have.
enum class Having { kAnyArgument, kRequiredArgument, kOptionalArgument };

// The options that complete as `kind`, as one case pattern: "--file|-f".
std::string Words(Completes kind, Having having = Having::kAnyArgument) {
  std::string words;
  for (const Option& option : Options()) {
    if (option.completes != kind) continue;
    const bool required = option.argument == Option::Argument::kRequired;
    if ((having == Having::kRequiredArgument && !required) || (having == Having::kOptionalArgument && required)) {
      continue;
    }
    words += (words.empty() ? "" : "|") + std::string("--") + option.name;
    if (option.short_name) words += std::string("|-") + option.short_name;
  }
  return words;
}

std::string FieldNames(const char* after) {
  std::string names;
  for (const RecordField& field : kRecordFields) names += (names.empty() ? "" : " ") + std::string(field.name) + after;
  return names;
}

// The bash script, its words from the table where the @NAMES@ stand. Files
// complete through bash-completion's own _filedir where that library is
// loaded; else compgen -f read line by line with -o filenames, so that
// readline quotes each name as one word and marks a directory with '/'.
// Neither ever splits, globs or runs a name.
constexpr char kBashScript[] =
    R"(# bash completion for brackwen-config, as `brackwen-config --completion bash` prints it
_brackwen_config_files() {
  if declare -F _filedir >/dev/null; then
    _filedir
    return
  fi
  local name
  compopt -o filenames 2>/dev/null
  COMPREPLY=()
  while IFS= read -r name; do COMPREPLY+=("$name"); done < <(compgen -f -- "$cur")
}
_brackwen_config() {
  local cur prev words cword split mode= i
  if declare -F _init_completion >/dev/null; then
    _init_completion -s || return
  else
    cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} words=("${COMP_WORDS[@]}") cword=$COMP_CWORD
    # --file=R arrives as three words: the option, '=' and R.
    if [[ $prev == = && $cword -ge 2 ]]; then prev=${words[cword-2]}; fi
    [[ $cur == = ]] && cur=
  fi
  for ((i = 1; i < cword; i++)); do
    case ${words[i]} in
      @NAMES_MODE@) mode=names ;;
      @ASSIGNMENTS_MODE@) mode=assignments ;;
    esac
  done
  case $prev in
    @SHELLS_OPTION@)
      COMPREPLY=($(compgen -W 'bash zsh' -- "$cur"))
      return ;;
    @FILE_OPTION@)
      _brackwen_config_files
      return ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W '@OPTIONS@' -- "$cur"))
    return
  fi
  case $prev in
    @FILE_MODES@)
      _brackwen_config_files
      return ;;
  esac
  case $mode in
    names) COMPREPLY=($(compgen -W '@NAMES@' -- "$cur")) ;;
    assignments)
      COMPREPLY=($(compgen -W '@ASSIGNMENTS@' -- "$cur"))
      compopt -o nospace 2>/dev/null ;;
  esac
}
complete -F _brackwen_config brackwen-config
)";

// `text` with each placeholder replaced by its words.
std::string Filled(std::string text, std::initializer_list<std::pair<std::string_view, std::string>> words) {
  for (const auto& [placeholder, value] : words) {
    for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size())) {
      text.replace(at, placeholder.size(), value);
    }
  }
  return text;
}

std::string Bash() {
  std::string options;
  for (const Option& option : Options()) {
    options += (options.empty() ? "" : " ") + std::string("--") + option.name;
    if (option.short_name) options += std::string(" -") + option.short_name;
  }
  return Filled(kBashScript, {{"@NAMES_MODE@", Words(Completes::kFieldNames)},
                              {"@ASSIGNMENTS_MODE@", Words(Completes::kFieldAssignments)},
                              {"@SHELLS_OPTION@", Words(Completes::kShells)},
                              {"@FILE_OPTION@", Words(Completes::kFiles, Having::kRequiredArgument)},
                              {"@FILE_MODES@", Words(Completes::kFiles, Having::kOptionalArgument)},
                              {"@OPTIONS@", options},
                              {"@NAMES@", FieldNames("")},
                              {"@ASSIGNMENTS@", FieldNames("=")}});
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

std::string Zsh() {
  std::string words;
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
      words += "  '(" + short_name + " " + name + ")'{" + short_name + short_joined + "," + name + joined + "}'" +
               help + action + "' \\\n";
    } else {
      words += "  '" + name + joined + help + (option.argument == Option::Argument::kOptional ? ":" : "") + action +
               "' \\\n";
    }
  }
  return "#compdef brackwen-config\n"
         "# zsh completion for brackwen-config, as `brackwen-config --completion zsh` prints it\n"
         "local curcontext=$curcontext state line\n"
         "local -a fields assignments\n"
         "fields=(" +
         FieldNames("") +
         ")\n"
         "assignments=(" +
         FieldNames("=") +
         ")\n"
         "_arguments -S -C \\\n" +
         words +
         // One colon: '::' would narrow $words to the arguments, and the look
         // for --get and --set below would never find them.
         "  '*:argument:->arguments' && return\n"
         "if (( ${words[(I)--get]} )); then\n"
         "  compadd -a fields\n"
         "elif (( ${words[(I)--set]} )); then\n"
         "  compadd -S '' -a assignments\n"
         "else\n"
         "  _files\n"
         "fi\n";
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
