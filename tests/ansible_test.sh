#!/usr/bin/env bash
# ansible_test.sh BINARY: the collection of the tree this script is in, in a
# real ansible-playbook on the built program BINARY (a path, relative to the
# working directory or absolute). Its own integration target asserts on
# every result (check mode, diff, apply, idempotence, backup, the info
# module, faults); here besides: many forks beside another writer, a link
# another user planted, and the collection as ansible-galaxy builds it.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: bash tests/ansible_test.sh BINARY" >&2; exit 2; }
source=$(cd "$(dirname "$0")/.." && pwd)
# Absolute, since the plays run their tasks in folders of their own.
binary=$(realpath -e -- "$1") || { echo "FAIL: no program at $1" >&2; exit 1; }
collection="$source/ansible/ansible_collections/brackwen/config"
scratch=$(mktemp -d)
chmod 755 "$scratch"  # so that nobody can plant a link in it below
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export ANSIBLE_COLLECTIONS_PATH="$source/ansible" ANSIBLE_ROLES_PATH="$collection/tests/integration/targets"
export ANSIBLE_HOME="$scratch/home" ANSIBLE_LOCAL_TEMP="$scratch/tmp" ANSIBLE_NOCOLOR=1
export ANSIBLE_PYTHON_INTERPRETER=/usr/bin/python3 ANSIBLE_RETRY_FILES_ENABLED=0 LC_ALL=C.UTF-8
# Each module fed to Python on its standard input, not copied into a
# temporary folder first: the same module, fewer processes for each task.
export ANSIBLE_PIPELINING=1
# Each module's warnings kept in its result for the target to assert on,
# where Ansible would print them and take them out.
export ANSIBLE_ACTION_WARNINGS=0

# playbook NAME PLAYBOOK [ansible-playbook options...]: runs it on this
# host, or fails naming the task that failed (a failure ends the play, so
# it is the last one begun) with what it said.
playbook() {
  local name=$1 out
  shift
  if out=$(ansible-playbook -i localhost, -c local "$@" 2>&1); then return 0; fi
  local task
  task=$(grep '^TASK \[' <<< "$out" | tail -n 1) || true
  fail "$name failed at $(sed 's/ \**$//' <<< "${task:-its start}"):
$(awk -v task="$task" '$0 == task { shown = "" } { shown = shown $0 "\n" } /^PLAY RECAP/ { exit } END { printf "%s", shown }' <<< "$out")"
}

# The integration target, as ansible-test would run it: its role in a play.
mkdir -m 755 "$scratch/target"
jq -n --arg scratch "$scratch/target" --arg record "$scratch/target/brackwen.cnf" --arg binary "$binary" \
  '{brackwen_scratch: $scratch, brackwen_record: $record, brackwen_binary: $binary}' > "$scratch/target.json"
cat > "$scratch/target.yml" <<'PLAY'
- hosts: localhost
  gather_facts: false
  roles:
    - record
PLAY
playbook "the integration target" -e "@$scratch/target.json" "$scratch/target.yml"

# Ten hosts under twenty forks, each setting its own field of one record
# at once, and a --set loop of the eleventh field beside them for as long
# as the play runs: every change is kept, whichever comes first.
record="$scratch/brackwen.cnf"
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

# A symbolic link another user planted: refused by the program's own walk,
# for a write and for a read alike.
if [ "$(id -u)" = 0 ]; then
  mkdir -m 1777 "$scratch/shared"
  setpriv --reuid=65534 --regid=65534 --clear-groups ln -s "$record" "$scratch/shared/brackwen.cnf"
  cp "$record" "$scratch/before-link"
  cat > "$scratch/link.yml" <<'PLAY'
- hosts: localhost
  gather_facts: false
  tasks:
    - name: A write through the planted link
      brackwen.config.record:
        path: "{{ planted }}"
        executable: "{{ binary }}"
        fields: {BoxFore: 4}
      register: write
      ignore_errors: true
    - name: A read through the planted link
      brackwen.config.record_info:
        path: "{{ planted }}"
        executable: "{{ binary }}"
      register: read
      ignore_errors: true
    - name: Both refused, naming the link's owner
      ansible.builtin.assert:
        that:
          - item is failed
          - "'is a symbolic link owned by nobody' in item.msg"
      loop: "{{ [write, read] }}"
      loop_control:
        label: "{{ item.invocation.module_args.fields | default('read') }}"
PLAY
  playbook "the planted link" -e "planted=$scratch/shared/brackwen.cnf" -e "binary=$binary" "$scratch/link.yml"
  cmp -s "$record" "$scratch/before-link" || fail "written through a planted link"
else
  echo "skipped the planted link: needs root"
fi

# The collection builds as ansible-galaxy makes it, and its manual renders.
ansible-galaxy collection build "$collection" --output-path "$scratch" >/dev/null ||
  fail "ansible-galaxy cannot build the collection"
[ -f "$scratch/brackwen-config-1.0.0.tar.gz" ] || fail "no tarball"
pages=$(ansible-doc -t module brackwen.config.record brackwen.config.record_info) || fail "ansible-doc fails: $pages"
[ "$(grep -c '^RETURN VALUES' <<< "$pages")" = 2 ] || fail "ansible-doc renders no page for each module: $pages"

# The collection's own lint, as far as it can run without a download: its
# YAML under yamllint's rules (lines up to 160, as Ansible's sanity test
# allows) and its Python with pylint's errors and warnings.
cat > "$scratch/yamllint" <<'RULES'
extends: default
rules:
  line-length: {max: 160}
  document-start: disable
RULES
said=$(cd "$collection" && yamllint -s -c "$scratch/yamllint" galaxy.yml meta tests/integration/targets 2>&1) ||
  fail "yamllint finds fault with the collection: $said"
said=$(cd "$source/ansible" && find ansible_collections/brackwen/config/plugins -name '*.py' -print0 |
         xargs -0 env PYTHONPATH="$source/ansible" pylint -sn --disable=C,R 2>&1) ||
  fail "pylint finds fault with the collection: $said"
echo "ok"
