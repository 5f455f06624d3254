// --completion bash|zsh: a completion script made from the table of
// options, as --help is, so neither can drift from what the parser takes.
// Options complete as options, files after the ones that name a file (and
// in -fNAME and --file=NAME), a JSON file after --set --json, the field
// names not yet given after --get and NAME= after --set; zsh shows each
// field with the field table's description, as it shows each option with
// its help.
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// The bash script, its words from the table where the @NAMES@ stand. Files
// complete through bash-completion's own _filedir where that library is
// loaded; else compgen -f read line by line with -o filenames, so that
// readline quotes each name as one word and marks a directory with '/'.
// Where the reply is more or less than the name (-fNAME, a name after '='),
// the script quotes it itself. None ever splits, globs or runs a name.
constexpr char kBashScript[] =
    R"(# bash completion for brackwen-config, as `brackwen-config --completion bash` prints it
# Files for $cur; given a PREFIX, for the name after it in the same word
# (-fNAME), each offered with the PREFIX before it.
_brackwen_config_files() {
  local prefix=${1-} cur=${cur#"${1-}"} name
  # Readline puts a reply in place of the text after the last '=' only.
  local typed=${1-}$cur before=
  [[ ${COMP_WORDBREAKS-} == *=* ]] && before=${typed%"${typed##*=}"}
  COMPREPLY=()
  if declare -F _filedir >/dev/null; then
    _filedir
  else
    compopt -o filenames 2>/dev/null
    while IFS= read -r name; do COMPREPLY+=("$name"); done < <(compgen -f -- "$cur")
  fi
  [[ $prefix$before ]] || return 0
  # A reply that is not the name itself readline would quote only in part
  # (a '$' or '`' left bare, to run on Enter), and would not know for a
  # directory: quote it here with %q and mark a directory with '/'. A line
  # that is only part of a name holding a newline is left out.
  local replies=()
  compopt +o filenames 2>/dev/null
  for name in "${COMPREPLY[@]}"; do
    [[ -e $name || -L $name ]] || continue
    [[ -d $name && $name != */ ]] && name+=/
    if [[ $before && $prefix$name == "$before"* ]]; then
      name=$prefix$name
      printf -v name %q "${name#"$before"}"
    else
      printf -v name %s%q "$prefix" "$name"
    fi
    replies+=("$name")
  done
  COMPREPLY=("${replies[@]}")
  [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == */ ]] && compopt -o nospace 2>/dev/null
  return 0
}
# The words as readline split them, at '=' too, joined again where the
# line has no blank between, as bash-completion joins them: --file=R and
# NAME=VALUE are one word each. Sets words, cword, cur and prev.
_brackwen_config_words() {
  local line=${COMP_LINE-} word joined j
  words=() cword=0
  for ((j = 0; j < ${#COMP_WORDS[@]}; j++)); do
    word=${COMP_WORDS[j]}
    if [[ ${COMP_LINE+set} ]]; then
      [[ $line == [[:blank:]]* ]] && joined= || joined=1
      line=${line#"${line%%[![:blank:]]*}"}
      line=${line#"$word"}
    else
      [[ $word == = || ${COMP_WORDS[j-1]-} == = ]] && joined=1 || joined=
    fi
    if ((j > 0)) && [[ $joined ]]; then words[-1]+=$word; else words+=("$word"); fi
    ((j == COMP_CWORD)) && cword=$((${#words[@]} - 1))
  done
  cur=${words[cword]} prev=${words[cword-1]-}
  if [[ $cur == --?*=* ]]; then prev=${cur%%=*} cur=${cur#*=}; fi
}
# Into $unquoted: the word as the program will get it, up to its first '='
# (all a name needs), the shell's quotes ('', "", $'' and \) taken away by
# reading them one character at a time: nothing in it is expanded or run.
_brackwen_config_unquoted() {
  local word=$1 quote= c i
  unquoted=
  for ((i = 0; i < ${#word}; i++)); do
    c=${word:i:1}
    # A backslash quotes the next character, in "" only one of "\$`.
    if [[ $c == \\ && ( ! $quote || $quote == \$ || ( $quote == \" && ${word:i+1:1} == [\"\\\$\`] ) ) ]]; then
      unquoted+=${word:i+1:1} && ((++i))
    elif [[ $quote && $c == "${quote/\$/\'}" ]]; then
      quote=
    elif [[ ! $quote && $c == [\'\"] ]]; then
      quote=$c
    elif [[ ! $quote && $c == \$ && ${word:i+1:1} == [\'\"] ]]; then
      # $'...' ends at ', as '...' does, its backslashes read as above.
      quote=${word:i+1:1} && ((++i))
      [[ $quote == \' ]] && quote=\$
    else
      unquoted+=$c
    fi
    [[ $unquoted == *= ]] && break
  done
  return 0
}
# The mode, --json and the fields given (NAME= for a pair), from every
# word but the one completed, each as the program will read it.
_brackwen_config_given() {
  local unquoted i
  for ((i = 1; i < ${#words[@]}; i++)); do
    ((i == cword)) && continue
    _brackwen_config_unquoted "${words[i]}"
    case $unquoted in
      @NAMES_MODE@) mode=names ;;
      @ASSIGNMENTS_MODE@) mode=assignments ;;
      @JSON_FLAG@) json=1 ;;
      *) given+=("$unquoted") ;;
    esac
  done
  return 0
}
_brackwen_config() {
  local cur prev words cword split mode= json= offer= name seen given=()
  if declare -F _init_completion >/dev/null; then
    _init_completion -s || return
  else
    _brackwen_config_words
  fi
  _brackwen_config_given
  case $prev in
    @SHELLS_OPTION@)
      COMPREPLY=($(compgen -W 'bash zsh' -- "$cur"))
      return ;;
    @FILE_OPTION@)
      _brackwen_config_files
      return ;;
  esac
  case $cur in
    @ATTACHED_FILE_OPTION@)
      _brackwen_config_files "${cur:0:2}"
      return ;;
    -*)
      COMPREPLY=($(compgen -W '@OPTIONS@' -- "$cur"))
      return ;;
  esac
  case $prev in
    @FILE_MODES@)
      _brackwen_config_files
      return ;;
  esac
  local offered
  case $mode in
    names) offered='@NAMES@' ;;
    assignments)
      # With --json the operand is the file of one JSON object.
      if [[ $json ]]; then
        _brackwen_config_files
        return
      fi
      # After NAME= comes a value, which has nothing to offer.
      [[ $cur == *=* ]] && return
      offered='@ASSIGNMENTS@'
      compopt -o nospace 2>/dev/null ;;
    *) return ;;
  esac
  for name in $offered; do
    for seen in "${given[@]}"; do [[ $seen == "$name" ]] && continue 2; done
    offer+=" $name"
  done
  COMPREPLY=($(compgen -W "$offer" -- "$cur"))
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

// A zsh arithmetic test: one of these options is among the words given.
std::string ZshGiven(const std::vector<std::string>& spellings) {
  std::string test;
  for (const std::string& spelling : spellings) {
    test += (test.empty() ? "" : " || ") + std::string("${given[(Ie)") + spelling + "]}";
  }
  return "(( " + test + " ))";
}

// The _arguments word of each option: its spellings, its help and what
// its argument completes to.
std::string ZshOptionWords() {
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
  return words;
}

std::string Zsh() {
  // Each field as _describe takes it, NAME:description.
  std::string fields;
  for (const RecordField& field : kRecordFields) {
    fields += (fields.empty() ? "" : " ") + ZshQuoted(std::string(field.name) + ":" + std::string(field.description));
  }
  // The fields of `fields` not among `given`, into `offer`.
  const std::string unseen = "  for field in $fields; do (( ${given[(Ie)${field%%:*}]} )) || offer+=($field); done\n";
  return "#compdef brackwen-config\n"
         "# zsh completion for brackwen-config, as `brackwen-config --completion zsh` prints it\n"
         "local curcontext=$curcontext state line field\n"
         "local -a fields given offer\n"
         "fields=(" +
         fields +
         ")\n"
         "_arguments -S -C \\\n" +
         ZshOptionWords() +
         // One colon: '::' would narrow $words to the arguments, and the look
         // for --get and --set below would never find them.
         "  '*:argument:->arguments' && return\n"
         "# The mode, --json and the fields given, from every word but this one,\n"
         "# each as the program will read it: (Q) takes the quotes away, expanding nothing.\n"
         "given=(${(Q)words[1,CURRENT-1]} ${(Q)words[CURRENT+1,-1]})\n"
         "if " +
         ZshGiven(Completing(Completes::kFieldAssignments)) + " && " + ZshGiven(Flagging(kFlagJson)) +
         "; then\n"
         "  # With --json the operand is the file of one JSON object.\n"
         "  _files\n"
         "elif " +
         ZshGiven(Completing(Completes::kFieldNames)) + "; then\n" + unseen +
         "  _describe -t fields field offer\n"
         "elif " +
         ZshGiven(Completing(Completes::kFieldAssignments)) +
         "; then\n"
         "  given=(${${(M)given:#*=*}%%=*})\n" +
         unseen +
         "  _describe -t fields field offer -S =\n"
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
