#!/usr/bin/env bash
# install_test.sh SOURCE BUILD [PACKAGE_BUILD]: a staged install and its
# uninstall through the Makefile: refused under another DESTDIR with nothing
# removed anywhere, removed (empty directories too) under the same one, and
# a second uninstall that finds nothing to do; a PREFIX that the install
# made goes with it, one it found stays. With what ansible-test leaves in
# the tree, the collection that make install and the package (cpack in
# PACKAGE_BUILD, a build laid out for it) install is the one ansible-galaxy
# packs, git ignores the rest, and lintian has nothing to say.
set -euo pipefail
source=$1 build=$2 package_build=${3-}
scratch=$(mktemp -d)
collection_source="$source/ansible/ansible_collections/brackwen/config"
# What this test leaves in the collection's folder, taken away at the end.
planted=() planted_dirs=()
cleanup() {
  rm -f "${planted[@]+"${planted[@]}"}"
  for ((i = ${#planted_dirs[@]} - 1; i >= 0; i--)); do rmdir "${planted_dirs[$i]}" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT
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
  [ -f "$collection/plugins/module_utils/program.py" ] && [ -f "$collection/MANIFEST.json" ] ||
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

# A PREFIX that does not exist, without DESTDIR: made by the install, so
# taken away by the uninstall once it is empty, with no refusal; one that
# existed stays.
"$source/scripts/install-tree" "$build" "$records" "" "$scratch/new-prefix" >/dev/null
[ -x "$scratch/new-prefix/bin/brackwen-config" ] || fail "not installed under a new PREFIX"
out=$(run_make uninstall DESTDIR= PREFIX="$scratch/new-prefix" 2>&1) || fail "uninstall of a new PREFIX failed: $out"
grep -q refused <<< "$out" && fail "uninstall of a new PREFIX refused something: $out"
[ ! -e "$scratch/new-prefix" ] || fail "left behind: $(find "$scratch/new-prefix")"
mkdir "$scratch/old-prefix"
"$source/scripts/install-tree" "$build" "$records" "" "$scratch/old-prefix" >/dev/null
out=$(run_make uninstall DESTDIR= PREFIX="$scratch/old-prefix" 2>&1) || fail "uninstall of a PREFIX failed: $out"
[ -d "$scratch/old-prefix" ] || fail "removed a PREFIX the install found: $out"
[ -z "$(ls -A "$scratch/old-prefix")" ] || fail "left in the PREFIX: $(ls -A "$scratch/old-prefix")"
rmdir "$scratch/old-prefix"

# A record's folders outside the install, or through '..', are refused
# naming the rule they break; the folder stays.
"$source/scripts/install-tree" "$build" "$records" "$scratch/stage" /usr >/dev/null
mkdir "$scratch/outside" "$scratch/stage/usr/inside"
printf 'dir %s\n' "$scratch/outside" "$scratch/stage/usr/inside/../../../outside" >> "$(ls "$records"/*)"
if out=$(run_make uninstall DESTDIR="$scratch/stage" 2>&1); then fail "a tampered record gave no error: $out"; fi
grep -qF "refused directory '$scratch/outside': neither '$scratch/stage/usr', a folder above it within '$scratch/stage' nor one under it" <<< "$out" ||
  fail "the refusal of a folder outside names no true rule: $out"
grep -qF "refused directory '$scratch/stage/usr/inside/../../../outside': a path through '.' or '..'" <<< "$out" ||
  fail "the refusal of a path through '..' names no true rule: $out"
[ -d "$scratch/outside" ] || fail "a folder outside the install was removed"
rmdir "$scratch/outside" "$scratch/stage/usr/inside" "$scratch/stage/usr" "$scratch/stage"

# What ansible-test leaves in the collection (its results, a record and its
# backup, scripts, the inventory of a run), a tarball built there and
# Python's cache: git ignores them all, and neither make install nor the
# package installs any; the installed collection is the tarball's files.
plant() {
  local path=$collection_source/$1 dir
  [ -e "$path" ] && return 0
  dir=$(dirname "$path")
  local missing=()
  while [ ! -d "$dir" ]; do missing=("$dir" "${missing[@]+"${missing[@]}"}"); dir=$(dirname "$dir"); done
  for dir in "${missing[@]+"${missing[@]}"}"; do mkdir "$dir" && planted_dirs+=("$dir"); done
  printf '%s\n' "${2-left by a test run}" > "$path"
  planted+=("$path")
}
token="install-test-$$"
plant "tests/output/.tmp/$token/brackwen.cnf"
plant "tests/output/.tmp/$token/brackwen.cnf.20270101T000000Z~"
plant "tests/output/.tmp/$token/logged" '#!/bin/sh'
plant "tests/output/junit/$token.xml" '<testsuites/>'
plant tests/integration/inventory 'testhost ansible_connection=local'
plant "brackwen-config-$token.tar.gz"
plant "plugins/modules/__pycache__/$token.cpython-311.pyc"
if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  for path in "${planted[@]}"; do
    git -C "$source" check-ignore -q "$path" || fail "git does not ignore ${path#"$source"/}"
  done
  # Every pattern galaxy.yml leaves out of the build, git ignores too.
  while read -r pattern; do
    sample="${collection_source#"$source"/}/${pattern//\*/$token}"
    git -C "$source" check-ignore -q --no-index "$sample" || git -C "$source" check-ignore -q --no-index "$sample/$token" ||
      fail "galaxy.yml's build_ignore has $pattern, which git does not ignore"
  done < <(/usr/bin/python3 -c 'import sys, yaml; print("\n".join(yaml.safe_load(open(sys.argv[1]))["build_ignore"]))' \
             "$collection_source/galaxy.yml")
else
  echo "skipped what git ignores: $source is not a git checkout"
fi
ANSIBLE_HOME="$scratch/ansible" ansible-galaxy collection build "$collection_source" --output-path "$scratch/galaxy" \
  >/dev/null || fail "ansible-galaxy cannot build the collection"
packed=$(tar -tzf "$scratch"/galaxy/brackwen-config-*.tar.gz | sed 's|/$||' | sort)
grep -qx plugins/modules/record.py <<< "$packed" || fail "the tarball holds no module: $packed"
"$source/scripts/install-tree" "$build" "$records" "$scratch/stage" /usr >/dev/null
installed=$(cd "$collection" && find . -mindepth 1 | sed 's|^\./||' | sort)
[ "$installed" = "$packed" ] || fail "make install's collection is not the tarball's:
$(diff <(echo "$packed") <(echo "$installed"))"
run_make uninstall DESTDIR="$scratch/stage" >/dev/null || fail "the collection's install would not go"
if [ -n "$package_build" ]; then
  cpack --config "$package_build/CPackConfig.cmake" -B "$scratch/package" >/dev/null || fail "cpack failed"
  deb=$(ls "$scratch"/package/brackwen-config_*.deb)
  in_package=$(dpkg-deb -c "$deb" | awk '{ print $6 }' |
                 sed -n 's|^\./usr/share/ansible/collections/ansible_collections/brackwen/config/\(.\)|\1|p' |
                 sed 's|/$||' | sort)
  [ "$in_package" = "$packed" ] || fail "the package's collection is not the tarball's:
$(diff <(echo "$packed") <(echo "$in_package"))"
  # Root is warned against running lintian, which is no finding.
  said=$(lintian -I --pedantic --fail-on warning,info,pedantic "$deb" 2>&1) || fail "lintian fails the package: $said"
  said=$(grep -vx 'running with root privileges is not recommended!' <<< "$said") || true
  [ -z "$said" ] || fail "lintian says: $said"
else
  echo "skipped the package: no build laid out for it (a test build without the sanitizers has none)"
fi

# Run from another directory, make uses its own tree's scripts, never the
# working directory's.
elsewhere="$scratch/elsewhere"
mkdir -p "$elsewhere/scripts"
printf '#!/bin/sh\ntouch "%s/planted-ran"\n' "$scratch" > "$elsewhere/scripts/uninstall-tree"
chmod +x "$elsewhere/scripts/uninstall-tree"
(cd "$elsewhere" && make -s -f "$source/Makefile" INSTALL_RECORDS="$records" uninstall DESTDIR=/nowhere >/dev/null 2>&1) || true
[ ! -e "$scratch/planted-ran" ] || fail "the working directory's script was run"
echo "ok"
