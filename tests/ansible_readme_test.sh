#!/usr/bin/env bash
# ansible_readme_test.sh SOURCE BINARY: the collection README's commands as
# a newcomer runs them: each sh block as written, from the README's own
# folder, in a copy of the tree's parts they use, with the program under
# test where they name it (build/test/brackwen-config, relative). So the
# project's Ansible tests (tests/ansible_test.sh) run here, and ansible-test
# runs the integration target; what ansible-test leaves is then no part of
# the collection that ansible-galaxy packs.
set -euo pipefail
source=$1 binary=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# shellcheck source=support/collection_copy.sh
. "$(dirname "$0")/support/collection_copy.sh"

tree="$scratch/tree"
here="$tree/ansible/ansible_collections/brackwen/config"
copy_collection "$source/ansible/ansible_collections/brackwen/config" "$here" || fail "cannot copy the collection"
mkdir -p "$tree/tests" "$tree/build/test"
cp "$source/tests/ansible_test.sh" "$tree/tests/"
ln -s "$(realpath -e "$binary")" "$tree/build/test/brackwen-config"
# The user's home is none of the test's business.
export HOME="$scratch/home"
mkdir "$HOME"
packed() {
  rm -rf "$scratch/packed"
  ANSIBLE_HOME="$scratch/packed/home" ansible-galaxy collection build "$here" --output-path "$scratch/packed" >/dev/null ||
    fail "ansible-galaxy cannot build the collection"
  tar -tzf "$scratch"/packed/*.tar.gz | sort
}
before=$(packed)

blocks=0
while IFS= read -r -d '' block; do
  blocks=$((blocks + 1))
  if ! (cd "$here" && bash -e -c "$block") > "$scratch/said" 2>&1; then
    fail "the README's command, run from its folder, fails:
$block
$(tail -n 60 "$scratch/said")"
  fi
done < <(awk '/^```sh$/ { block = ""; inside = 1; next }
              /^```$/ && inside { printf "%s%c", block, 0; inside = 0; next }
              inside { block = block $0 "\n" }' "$here/README.md")
[ "$blocks" -gt 0 ] || fail "no sh block in the collection's README"
grep -q 'bash tests/ansible_test.sh build/test/brackwen-config' "$here/README.md" ||
  fail "the README no longer runs the project's Ansible tests on the built program"
grep -q 'ansible-test integration' "$here/README.md" || fail "the README no longer runs ansible-test"

# ansible-test left its results and its inventory in the folder; none of
# it is packed.
[ -d "$here/tests/output" ] && [ -f "$here/tests/integration/inventory" ] ||
  fail "ansible-test left none of what galaxy.yml leaves out: $(cd "$here" && find tests)"
after=$(packed)
[ "$after" = "$before" ] || fail "what ansible-test left is packed:
$(diff <(echo "$before") <(echo "$after"))"
echo "ok"
