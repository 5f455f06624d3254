#!/usr/bin/env bash
# install_test.sh SOURCE BUILD: a staged install and its uninstall through
# the Makefile: refused under another DESTDIR with nothing removed anywhere,
# removed (empty directories too) under the same one, and a second uninstall
# that finds nothing to do.
set -euo pipefail
source=$1 build=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
records="$scratch/records"
fail() { echo "FAIL: $*" >&2; exit 1; }
run_make() { make -s -C "$source" INSTALL_RECORDS="$records" "$@"; }

"$source/scripts/install-tree" "$build" "$records" "$scratch/stage" /usr >/dev/null
[ -x "$scratch/stage/usr/bin/brackwen-config" ] || fail "not installed"
[ -f "$scratch/stage/usr/share/man/man1/brackwen-config.1" ] || fail "no manual installed"
[ -f "$scratch/stage/usr/share/bash-completion/completions/brackwen-config" ] || fail "no bash completion installed"
# Where Debian's zsh looks: vendor-completions under /usr, site-functions elsewhere.
[ -f "$scratch/stage/usr/share/zsh/vendor-completions/_brackwen-config" ] || fail "no zsh completion installed"
"$source/scripts/install-tree" "$build" "$records" "$scratch/local" /usr/local >/dev/null
[ -f "$scratch/local/usr/local/share/zsh/site-functions/_brackwen-config" ] || fail "no zsh completion under /usr/local"
run_make uninstall DESTDIR="$scratch/local" >/dev/null || fail "the /usr/local install would not go"
zsh -fc 'print -l $fpath' | grep -qx /usr/share/zsh/vendor-completions || fail "Debian's zsh does not read vendor-completions"
zsh -fc 'print -l $fpath' | grep -qx /usr/local/share/zsh/site-functions || fail "Debian's zsh does not read site-functions"
collection="$scratch/stage/usr/share/ansible/collections/ansible_collections/brackwen/config"
[ -f "$collection/plugins/modules/record.py" ] && [ -f "$collection/plugins/modules/record_info.py" ] &&
  [ -f "$collection/plugins/module_utils/program.py" ] && [ -f "$collection/galaxy.yml" ] ||
  fail "no Ansible collection installed"

# Without the DESTDIR: refused, naming both places, nothing removed.
if out=$(run_make uninstall 2>&1); then fail "uninstall without DESTDIR succeeded: $out"; fi
grep -q "DESTDIR=''" <<< "$out" || fail "the refusal names no DESTDIR: $out"
grep -q "DESTDIR='$scratch/stage' PREFIX='/usr'" <<< "$out" || fail "the refusal names no install: $out"
[ -x "$scratch/stage/usr/bin/brackwen-config" ] || fail "removed although refused"

# With it: everything removed, the directories the install made too.
run_make uninstall DESTDIR="$scratch/stage" >/dev/null || fail "uninstall with DESTDIR failed"
[ ! -e "$scratch/stage" ] || fail "left behind: $(find "$scratch/stage")"

# Again: nothing to do, and no error.
out=$(run_make uninstall DESTDIR="$scratch/stage") || fail "a second uninstall failed: $out"
[ "$out" = "nothing was installed from this tree" ] || fail "a second uninstall said: $out"

# A file changed since the install is left, and named.
"$source/scripts/install-tree" "$build" "$records" "$scratch/stage" /usr >/dev/null
echo "edited" >> "$scratch/stage/usr/share/man/man1/brackwen-config.1"
if out=$(run_make uninstall DESTDIR="$scratch/stage" 2>&1); then :; fi
grep -q "left $scratch/stage/usr/share/man/man1/brackwen-config.1: it changed" <<< "$out" || fail "not named: $out"
[ -f "$scratch/stage/usr/share/man/man1/brackwen-config.1" ] || fail "a changed file was removed"
[ ! -e "$scratch/stage/usr/bin/brackwen-config" ] || fail "the unchanged binary was left"

# A tampered record: lines naming files outside the install, through '..',
# or not a regular file, are refused and named; the rest is removed.
run_make uninstall DESTDIR="$scratch/stage" >/dev/null 2>&1 || true
"$source/scripts/install-tree" "$build" "$records" "$scratch/stage" /usr >/dev/null
echo precious > "$scratch/victim"
mkdir -p "$scratch/stage/usr/share/x"
ln -s "$scratch/victim" "$scratch/stage/usr/share/x/link"
record=$(ls "$records"/*)
sum=$(sha256sum < "$scratch/victim" | cut -d' ' -f1)
{
  echo "file $sum $scratch/victim"
  echo "file $sum $scratch/stage/usr/../../victim"
  echo "file $sum $scratch/stage/usr/share/x/link"
} >> "$record"
if out=$(run_make uninstall DESTDIR="$scratch/stage" 2>&1); then fail "a tampered record gave no error: $out"; fi
[ "$(cat "$scratch/victim")" = precious ] || fail "a file outside the install was removed"
for refused in "$scratch/victim" "$scratch/stage/usr/../../victim" "$scratch/stage/usr/share/x/link"; do
  grep -qF "refused '$refused'" <<< "$out" || fail "not named as refused: $refused in $out"
done
[ ! -e "$scratch/stage/usr/bin/brackwen-config" ] || fail "the installed binary was left"
rm -rf "$scratch/stage"

# Run from another directory, make uses its own tree's scripts, never the
# working directory's.
elsewhere="$scratch/elsewhere"
mkdir -p "$elsewhere/scripts"
printf '#!/bin/sh\ntouch "%s/planted-ran"\n' "$scratch" > "$elsewhere/scripts/uninstall-tree"
chmod +x "$elsewhere/scripts/uninstall-tree"
(cd "$elsewhere" && make -s -f "$source/Makefile" INSTALL_RECORDS="$records" uninstall DESTDIR=/nowhere >/dev/null 2>&1) || true
[ ! -e "$scratch/planted-ran" ] || fail "the working directory's script was run"
echo "ok"
