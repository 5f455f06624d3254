#!/usr/bin/env bash
# ansible_test.sh SOURCE BINARY: the collection's module in a real
# ansible-playbook against a temporary record: check mode, diff mode, a
# change then ok, a backup, many forks and another writer at once, and the
# program's own refusals as the task's.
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
        executable: "{{ binary }}"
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
grep -q "^+++ after: $record" <<< "$out" || fail "the diff is not headed by the path: $out"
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

# The diff in the record's order, UTF-8 kept.
out=$(play '{BoxFore: 4, Line3: "Café"}' --check --diff) || fail "check mode failed: $out"
grep -q '^+  *"Line3": "Café",' <<< "$out" || fail "the diff does not keep é: $out"
seen=$(grep -oE '^[-+ ] +"[A-Za-z0-9]+"' <<< "$out" | grep -oE '[A-Za-z0-9]+' | awk '!seen[$0]++' | tr '\n' ' ')
order="BoxFore BoxBack FillFore FillBack FillChar DisplayFore DisplayBack Line1 Line2 Line3 Line4 "
in_order=$(for key in $order; do [[ " $seen" == *" $key "* ]] && printf '%s ' "$key"; done)
[ "$seen" = "$in_order" ] && [[ "$seen" == BoxFore* ]] || fail "the diff is not in the record's order: $seen"

# The program's refusals fail the task with its words, and change nothing.
cp "$record" "$scratch/before-refusals"
expect_failure() {  # expect_failure FIELDS MESSAGE [RECORD]
  local saved=$record
  record=${3:-$record}
  if out=$(play "$1"); then fail "accepted $1: $out"; fi
  record=$saved
  grep -qF "$2" <<< "$out" || fail "for $1 the message is not '$2': $out"
  grep -q 'standard input\|Traceback' <<< "$out" && fail "for $1 the message speaks of plumbing: $out"
  return 0
}
expect_failure '{BoxFore: 16}' '"msg": "BoxFore: 16 is not 0 to 15"'
expect_failure '{Boxfore: 1}' 'Boxfore: not a field of the record (did you mean BoxFore?)'
expect_failure '{BoxFore: true}' 'BoxFore: a YAML boolean is not a number'
expect_failure '{}' 'fields: no field given'
expect_failure '{BoxFore: 1}' 'new.cnf: no record yet; a new one needs all eleven fields (missing BoxBack' "$scratch/new.cnf"
[ ! -e "$scratch/new.cnf" ] || fail "a new record was written from a part"
cmp -s "$record" "$scratch/before-refusals" || fail "a refused task wrote"

# Output the module cannot read fails the task cleanly, with that output.
# It reads its input first, as the program does: else the module's write to
# it could meet a closed pipe.
printf '#!/bin/sh\ncat >/dev/null\necho "not json at all"\n' > "$scratch/liar"
chmod +x "$scratch/liar"
saved_binary=$binary
binary=$scratch/liar
if out=$(play '{BoxFore: 2}'); then fail "accepted output it cannot read: $out"; fi
binary=$saved_binary
grep -q "cannot read: 'not json at all" <<< "$out" || fail "no clean failure for unreadable output: $out"
grep -q 'Traceback' <<< "$out" && fail "a traceback: $out"

# A value already out of range stays, as with --set on the command line.
"$binary" -f "$record" --set BoxFore=3
printf 'c\0' | dd of="$record" bs=1 seek=0 conv=notrunc status=none  # BoxFore = 99
out=$(play '{BoxBack: 2}') || fail "a task failed over a field it does not set: $out"
[ "$("$binary" -f "$record" --get BoxFore BoxBack)" = $'99\n2' ] || fail "the other field was not kept"
"$binary" -f "$record" --set BoxFore=3

# Ten hosts under twenty forks, each setting its own field of one record
# at once, and a --set loop of the eleventh field beside them for as long
# as the play runs: every change is kept, whichever comes first.
inventory=$scratch/hosts
fields=(BoxFore BoxBack FillFore FillBack DisplayFore DisplayBack Line1 Line2 Line3 Line4)
values=(5 6 4 3 12 2 '"one"' '"two"' '"three"' '"four"')
: > "$inventory"
for i in "${!fields[@]}"; do
  echo "h$i ansible_connection=local field=${fields[$i]} value=${values[$i]//\"/}" >> "$inventory"
done
cat > "$scratch/forks.yml" <<'PLAY'
- hosts: all
  gather_facts: false
  tasks:
    - brackwen.config.record:
        path: "{{ record }}"
        executable: "{{ binary }}"
        fields: "{{ {field: value} }}"
PLAY
rm -f "$scratch/play-done"
(i=0
 while [ "$i" -lt 10 ] || [ ! -e "$scratch/play-done" ]; do
   i=$((i + 1))
   "$binary" -f "$record" --set "FillChar=$((i % 2 ? 176 : 178))" || exit 1
   echo "$((i % 2 ? 176 : 178))" > "$scratch/loop-last"
 done) &
loop=$!
played=0
out=$(ansible-playbook -i "$inventory" -f 20 -e "record=$record" -e "binary=$binary" "$scratch/forks.yml" 2>&1) ||
  played=$?
touch "$scratch/play-done"
wait "$loop" || fail "the --set loop failed"
[ "$played" = 0 ] || fail "the play of many forks failed: $out"
for i in "${!fields[@]}"; do
  got=$("$binary" -f "$record" --get --json "${fields[$i]}")
  [ "$got" = "{\"${fields[$i]}\": ${values[$i]}}" ] || fail "${fields[$i]} lost its change: $got"
done
# The loop's own last change stands: no task wrote back what it read.
[ "$("$binary" -f "$record" --get FillChar)" = "$(cat "$scratch/loop-last")" ] ||
  fail "a change made beside the play was lost"

# A symbolic link another user planted: refused by the program's own walk.
if [ "$(id -u)" = 0 ]; then
  mkdir -m 1777 "$scratch/shared"
  setpriv --reuid=65534 --regid=65534 --clear-groups ln -s "$record" "$scratch/shared/brackwen.cnf"
  cp "$record" "$scratch/before-link"
  expect_failure '{BoxFore: 4}' 'is a symbolic link owned by nobody' "$scratch/shared/brackwen.cnf"
  cmp -s "$record" "$scratch/before-link" || fail "written through a planted link"
else
  echo "skipped the planted link: needs root"
fi
# The collection builds as ansible-galaxy makes it, and its manual renders.
ansible-galaxy collection build "$source/ansible/ansible_collections/brackwen/config" --output-path "$scratch" \
  >/dev/null || fail "ansible-galaxy cannot build the collection"
[ -f "$scratch/brackwen-config-1.0.0.tar.gz" ] || fail "no tarball"
ansible-doc -t module brackwen.config.record | grep -q 'RETURN VALUES' || fail "ansible-doc renders no module page"
echo "ok"
