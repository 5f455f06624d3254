#compdef brackwen-config
# zsh completion for brackwen-config, as `brackwen-config --completion zsh` prints it
local curcontext=$curcontext state line field
local -a fields given offer
fields=(@FIELDS@)
_arguments -S -C \
  @OPTION_SPECS@ \
  '*:argument:->arguments' && return
# The mode, --json and the fields given, from every word but this one,
# each as the program will read it: (Q) takes the quotes away, expanding nothing.
given=(${(Q)words[1,CURRENT-1]} ${(Q)words[CURRENT+1,-1]})
if (( @ASSIGNMENTS_MODE_GIVEN@ )) && (( @JSON_FLAG_GIVEN@ )); then
  # With --json the operand is the file of one JSON object.
  _files
elif (( @NAMES_MODE_GIVEN@ )); then
  for field in $fields; do (( ${given[(Ie)${field%%:*}]} )) || offer+=($field); done
  _describe -t fields field offer
elif (( @ASSIGNMENTS_MODE_GIVEN@ )); then
  given=(${${(M)given:#*=*}%%=*})
  for field in $fields; do (( ${given[(Ie)${field%%:*}]} )) || offer+=($field); done
  _describe -t fields field offer -S =
else
  _files
fi
