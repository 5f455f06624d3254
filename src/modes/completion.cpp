// --completion bash|zsh: a completion script made from the table of
// options, as --help is, so neither can drift from what the parser takes.
// Options complete as options, files after the ones that name a file, the
// field names after --get and NAME= after --set.
#include <cstdio>
#include <string>

#include "modes/entry_points.h"
#include "record/config_record.h"

namespace brackwen {
namespace {

std::string Words(Completes kind) {
  std::string words;
  for (const Option& option : Options()) {
    if (option.completes != kind) continue;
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

// Files complete through bash-completion's own _filedir where that library
// is loaded; else compgen -f read line by line with -o filenames, so that
// readline quotes each name as one word and marks a directory with '/'.
// Neither ever splits, globs or runs a name.
std::string Bash() {
  std::string options;
  for (const Option& option : Options()) {
    options += (options.empty() ? "" : " ") + std::string("--") + option.name;
    if (option.short_name) options += std::string(" -") + option.short_name;
  }
  std::string required_files;
  std::string optional_files;
  for (const Option& option : Options()) {
    if (option.completes != Completes::kFiles) continue;
    std::string& words = option.argument == Option::Argument::kRequired ? required_files : optional_files;
    words += (words.empty() ? "" : "|") + std::string("--") + option.name;
    if (option.short_name) words += std::string("|-") + option.short_name;
  }
  return "# bash completion for brackwen-config, as `brackwen-config --completion bash` prints it\n"
         "_brackwen_config_files() {\n"
         "  if declare -F _filedir >/dev/null; then\n"
         "    _filedir\n"
         "    return\n"
         "  fi\n"
         "  local name\n"
         "  compopt -o filenames 2>/dev/null\n"
         "  COMPREPLY=()\n"
         "  while IFS= read -r name; do COMPREPLY+=(\"$name\"); done < <(compgen -f -- \"$cur\")\n"
         "}\n"
         "_brackwen_config() {\n"
         "  local cur prev words cword split mode= i\n"
         "  if declare -F _init_completion >/dev/null; then\n"
         "    _init_completion -s || return\n"
         "  else\n"
         "    cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} words=(\"${COMP_WORDS[@]}\") "
         "cword=$COMP_CWORD\n"
         "    # --file=R arrives as three words: the option, '=' and R.\n"
         "    if [[ $prev == = && $cword -ge 2 ]]; then prev=${words[cword-2]}; fi\n"
         "    [[ $cur == = ]] && cur=\n"
         "  fi\n"
         "  for ((i = 1; i < cword; i++)); do\n"
         "    case ${words[i]} in\n"
         "      " +
         Words(Completes::kFieldNames) +
         ") mode=names ;;\n"
         "      " +
         Words(Completes::kFieldAssignments) +
         ") mode=assignments ;;\n"
         "    esac\n"
         "  done\n"
         "  case $prev in\n"
         "    " +
         Words(Completes::kShells) +
         ")\n"
         "      COMPREPLY=($(compgen -W 'bash zsh' -- \"$cur\"))\n"
         "      return ;;\n"
         "    " +
         required_files +
         ")\n"
         "      _brackwen_config_files\n"
         "      return ;;\n"
         "  esac\n"
         "  if [[ $cur == -* ]]; then\n"
         "    COMPREPLY=($(compgen -W '" +
         options +
         "' -- \"$cur\"))\n"
         "    return\n"
         "  fi\n"
         "  case $prev in\n"
         "    " +
         optional_files +
         ")\n"
         "      _brackwen_config_files\n"
         "      return ;;\n"
         "  esac\n"
         "  case $mode in\n"
         "    names) COMPREPLY=($(compgen -W '" +
         FieldNames("") +
         "' -- \"$cur\")) ;;\n"
         "    assignments)\n"
         "      COMPREPLY=($(compgen -W '" +
         FieldNames("=") +
         "' -- \"$cur\"))\n"
         "      compopt -o nospace 2>/dev/null ;;\n"
         "  esac\n"
         "}\n"
         "complete -F _brackwen_config brackwen-config\n";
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
    return Usage("--completion knows bash and zsh, not '" + shell + "'");
  }
  std::fwrite(script.data(), 1, script.size(), stdout);
  return Flushed(0);
}

}  // namespace brackwen
