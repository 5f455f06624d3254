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
echo "ok"
