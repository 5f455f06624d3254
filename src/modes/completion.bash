# bash completion for brackwen-config, as `brackwen-config --completion bash` prints it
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
