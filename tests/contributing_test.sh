#!/usr/bin/env bash
# contributing_test.sh SOURCE: CONTRIBUTING.md's list of the Debian packages
# is the Makefile's, as `make packages` prints it, so that neither can move
# without the other.
set -euo pipefail
source=$1
listed=$(awk '/^<!-- make packages -->$/ { found = 1; next }
              found && /^```$/ { if (inside) exit; inside = 1; next }
              inside { print }' "$source/CONTRIBUTING.md")
made=$(make -s -C "$source" packages)
if [ "$listed" != "$made" ]; then
  echo "FAIL: CONTRIBUTING.md's packages are not the Makefile's (make packages):"
  diff <(echo "$listed") <(echo "$made") || true
  exit 1
fi
echo "ok: $(wc -l <<< "$made") lists"
