#!/usr/bin/env bash
# ansible_test.sh SOURCE BINARY: the collection's module in a real
# ansible-playbook against a temporary record: check mode, diff mode, a
# change then ok, a backup, and the program's own refusals as the task's.
set -euo pipefail
source=$1 binary=$2
scratch=$(mktemp -d)
chmod 755 "$scratch"  # so that nobody can plant a link in it below
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export ANSIBLE_COLLECTIONS_PATH="$source/ansible" ANSIBLE_HOME="$scratch/home" ANSIBLE_LOCAL_TEMP="$scratch/tmp"
export ANSIBLE_NOCOLOR=1 ANSIBLE_PYTHON_INTERPRETER=/usr/bin/python3 ANSIBLE_RETRY_FILES_ENABLED=0 LC_ALL=C.UTF-8
record="$scratch/brackwen.cnf"

# play FIELDS-AS-YAML [ansible-playbook options...]: runs the module once.
play() {
  local fields=$1
  shift
  cat > "$scratch/play.yml" <<PLAY
- hosts: localhost
  gather_facts: false
  tasks:
    - brackwen.config.record:
        path: "{{ record }}"
        binary: "{{ binary }}"
        backup: "{{ backup | default(false) }}"
        fields: $fields
PLAY
  ansible-playbook -i localhost, -c local -e "record=$record" -e "binary=$binary" "$@" "$scratch/play.yml" 2>&1
}
mtime() { stat -c %Y.%i "$1"; }

"$binary" -f "$record" --load <<'TEXT'
BoxFore = 1
BoxBack = 0
FillFore = 9
FillBack = 0
FillChar = 177
DisplayFore = 14
DisplayBack = 1
Line1 = "Welcome to"
Line2 = "Brackwen"
Line3 = ""
Line4 = "Have a nice day"
TEXT
touch -d '2020-01-01' "$record"
before=$(mtime "$record")
cp "$record" "$scratch/old"

# Check mode with diff: says what would change, writes nothing.
out=$(play '{BoxFore: "3", Line1: "Welcome to Brackwen"}' --check --diff) || fail "check mode failed: $out"
grep -q 'changed=1' <<< "$out" || fail "check mode did not report a change: $out"
grep -q '^-  *"BoxFore": 1,' <<< "$out" || fail "no before in the diff: $out"
grep -q '^+  *"BoxFore": 3,' <<< "$out" || fail "no after in the diff: $out"
cmp -s "$record" "$scratch/old" || fail "check mode wrote the record"
[ "$(mtime "$record")" = "$before" ] || fail "check mode touched the record"

# The first run changes it, with a backup of the old bytes; the second is ok.
out=$(play '{BoxFore: 3, Line1: "Welcome to Brackwen"}' -e backup=true -v) || fail "the first run failed: $out"
grep -q 'changed=1' <<< "$out" || fail "the first run did not change: $out"
[ "$("$binary" -f "$record" --get BoxFore Line1)" = $'3\nWelcome to Brackwen' ] || fail "not written: $out"
backup=$(grep -o '"backup_file": "[^"]*"' <<< "$out" | cut -d'"' -f4)
[ -n "$backup" ] && cmp -s "$backup" "$scratch/old" || fail "no backup equal to the old bytes: $out"
touch -d '2020-01-01' "$record"
after=$(mtime "$record")
out=$(play '{BoxFore: 3, Line1: "Welcome to Brackwen"}' -e backup=true) || fail "the second run failed: $out"
grep -q 'changed=0' <<< "$out" || fail "the second run changed: $out"
[ "$(mtime "$record")" = "$after" ] || fail "the second run touched the record"
[ "$(ls "$scratch" | grep -c '~$')" = 1 ] || fail "a backup without a change"

# The program's refusals fail the task with its words.
expect_failure() {  # expect_failure FIELDS MESSAGE [RECORD]
  local saved=$record
  record=${3:-$record}
  if out=$(play "$1"); then fail "accepted $1: $out"; fi
  record=$saved
  grep -qF "$2" <<< "$out" || fail "for $1 the message is not '$2': $out"
}
expect_failure '{BoxFore: 16}' 'BoxFore: 16 is not 0 to 15'
expect_failure '{Boxfore: 1}' 'Boxfore: not a field of the record (did you mean BoxFore?)'
expect_failure '{BoxFore: true}' 'BoxFore: a YAML boolean is not a number'
expect_failure '{BoxFore: 1}' 'a new record needs all eleven fields (missing BoxBack' "$scratch/new.cnf"
[ ! -e "$scratch/new.cnf" ] || fail "a new record was written from a part"
cmp -s "$record" "$backup" && fail "a refused task wrote"

# A symbolic link another user planted: refused by the program's own walk.
if [ "$(id -u)" = 0 ]; then
  mkdir -m 1777 "$scratch/shared"
  setpriv --reuid=65534 --regid=65534 --clear-groups ln -s "$record" "$scratch/shared/brackwen.cnf"
  expect_failure '{BoxFore: 4}' 'is a symbolic link owned by nobody' "$scratch/shared/brackwen.cnf"
  [ "$("$binary" -f "$record" --get BoxFore)" = 3 ] || fail "written through a planted link"
else
  echo "skipped the planted link: needs root"
fi
# The collection builds as ansible-galaxy makes it, and its manual renders.
ansible-galaxy collection build "$source/ansible/ansible_collections/brackwen/config" --output-path "$scratch" \
  >/dev/null || fail "ansible-galaxy cannot build the collection"
[ -f "$scratch/brackwen-config-1.0.0.tar.gz" ] || fail "no tarball"
ansible-doc -t module brackwen.config.record | grep -q 'RETURN VALUES' || fail "ansible-doc renders no module page"
echo "ok"
