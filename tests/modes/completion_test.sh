#!/usr/bin/env bash
# completion_test.sh BINARY: the bash script the program prints, driven
# through its completion function as bash's readline would (COMP_WORDS,
# COMP_CWORD in, COMPREPLY out), and the zsh script read by zsh itself.
set -euo pipefail
binary=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

eval "$("$binary" --completion bash)"
[ "$(complete -p brackwen-config)" = "complete -F _brackwen_config brackwen-config" ] || fail "not registered"
# completes WORD... : what the function offers for the last word, sorted.
completes() {
  COMP_WORDS=(brackwen-config "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _brackwen_config
  printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd' '
}
expect() {  # expect WANTED WORD...
  local wanted=$1
  shift
  local got
  got=$(completes "$@")
  [ "$got" = "$wanted" ] || fail "'$*' completes to '$got', not '$wanted'"
}
expect "--get" --g
expect "BoxBack= BoxFore=" --set Box
expect "BoxBack= BoxFore=" --set Line1=x Box
expect "Line1 Line2 Line3 Line4" --get Li
expect "bash zsh" --completion ""
# A field given once is not offered again; readline splits NAME=VALUE at '='.
expect "BoxBack" --get BoxFore Box
expect "Line4" --get Line3 Line1 Line2 Li
expect "BoxBack=" --set BoxFore=1 Box
expect "BoxBack=" --set BoxFore = 1 Box
expect "BoxBack= BoxFore=" --set Line1 = BoxFore Box
expect "" --set BoxFore = ""
# However the shell quotes a name given, it is that name; nothing in a word
# given is expanded or run while its quotes are read.
expect "Line4=" --set "'Line1=a b'" Line2=x Line3=y Line
expect "Line4=" --set '"Line1=x"' Line2=x Line3=y Line
expect "Line4=" --set Line1 = 'a\ b' Line2=x Line3=y Line
expect "Line4=" --set "\$'Line1=a'" '$"Line2"=x' 'L\ine3=y' Line
expect "Line4=" --set "L'ine1'" = a '"Line"2=x' "'Line3'=y" Line
expect "Line4" --get "'Line1'" '"Line2"' '\Line3' Li
expect "Line1 Line2 Line3 Line4" --get "'Line1 '" '"Line2\"' 'Line3\ ' Li
(
  cd "$scratch"
  expect "BoxBack=" --set '"BoxFore=$(touch HIT)"' Box
  expect "BoxBack=" --set '"BoxFore=`touch HIT`"' Box
  expect "BoxBack=" --set "\$'BoxFore=\\'\$(touch HIT)'" Box
  [ ! -e HIT ] || fail "a word given was run"
)
cd "$scratch"
touch a.cnf b.txt
expect "a.cnf b.txt" -f ""
expect "a.cnf" --load a
expect "a.cnf" --file = a
# The operand of --set --json is a file, wherever --json stands.
expect "a.cnf" --set --json a
expect "a.cnf" --json --set a
# -fNAME, and a name after '=' that readline replaces alone: the reply is
# not the name itself, so it comes quoted, and a directory with its '/'.
expect "-fa.cnf" -fa
mkdir odd
(
  cd odd
  touch 'y`id`.cnf' 'x=$(id).cnf'
  mkdir 'sub dir'
  expect '-fy\`id\`.cnf' -fy
  expect "-fsub\\ dir/" -fs
  expect '\$\(id\).cnf' --show x =
)
cd - >/dev/null

# zsh parses its script; with compinit, it defines the completion.
command -v zsh >/dev/null || fail "zsh is not installed"
"$binary" --completion zsh > "$scratch/_brackwen-config"
zsh -n "$scratch/_brackwen-config" || fail "zsh cannot parse its script"
head -n 1 "$scratch/_brackwen-config" | grep -qx '#compdef brackwen-config' || fail "no #compdef line"
if "$binary" --completion fish 2> "$scratch/err"; then fail "an unknown shell was taken"; fi
grep -q "knows bash and zsh, not 'fish'" "$scratch/err" || fail "the unknown shell is not named"
echo "ok"
