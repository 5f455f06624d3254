#!/usr/bin/env bash
# help_version_test.sh BINARY MANPAGE: --help and the manual name the same options
# and the same exit statuses; one cannot gain or lose one alone.
set -euo pipefail
binary=$1 manual=$2
help=$("$binary" --help)

# The options --help lists, long and short.
help_options=$(grep -oE '^ +(-[a-zA-Z], )?--[a-z]+(-[a-z]+)*' <<< "$help" | grep -oE -- '--?[a-zA-Z]+(-[a-z]+)*' | sort -u)
# Those of the manual's OPTIONS section: the .TP tags.
man_options=$(awk '/^\.SH OPTIONS/{on=1; next} /^\.SH/{on=0} on && prev ~ /^\.TP/ {print} {prev=$0}' "$manual" |
              grep -oE -- '\\-(\\-)?[a-zA-Z]+(\\-[a-z]+)*' | sed 's/\\//g' | sort -u)
if [ "$help_options" != "$man_options" ]; then
  echo "options differ between --help (<) and the manual's OPTIONS (>):"
  diff <(echo "$help_options") <(echo "$man_options") || true
  exit 1
fi

# Every mode of the synopsis is an option of both.
synopsis_modes=$(awk '/^\.SH SYNOPSIS/{on=1; next} /^\.SH/{on=0} on' "$manual" | grep -oE -- '\\-\\-[a-z]+' |
                 sed 's/\\//g' | sort -u)
for mode in $synopsis_modes; do
  grep -qx -- "$mode" <<< "$help_options" || { echo "synopsis mode $mode is not in --help"; exit 1; }
done

# The exit statuses.
help_statuses=$(grep -A2 '^Exit status:' <<< "$help" | grep -oE '(^| )[0-9]+ ' | tr -d ' ' | sort -n | tr '\n' ' ')
man_statuses=$(awk '/^\.SH EXIT STATUS/{on=1; next} /^\.SH/{on=0} on && /^\.B [0-9]+$/ {print $2}' "$manual" |
               sort -n | tr '\n' ' ')
if [ "$help_statuses" != "$man_statuses" ]; then
  echo "exit statuses differ: --help has '$help_statuses', the manual '$man_statuses'"
  exit 1
fi
# Every variable --help names is in the manual's ENVIRONMENT.
help_variables=$(grep -oE '^Environment: .*' <<< "$help" | grep -oE '\b[A-Z][A-Z0-9]*_[A-Z0-9_]+\b' | sort -u)
man_variables=$(awk '/^\.SH ENVIRONMENT/{on=1; next} /^\.SH/{on=0} on && prev ~ /^\.TP/ {print} {prev=$0}' "$manual" |
                grep -oE '[A-Z][A-Z0-9_]+' | sort -u)
for variable in $help_variables; do
  grep -qx -- "$variable" <<< "$man_variables" || { echo "--help names $variable, the manual's ENVIRONMENT does not"; exit 1; }
done
[ -n "$help_variables" ] || { echo "--help names no environment variable"; exit 1; }

# The manual formats without a warning, on a terminal of 80 columns and of
# 120 (as lintian formats it, where the pages break elsewhere) and on paper.
for device in utf8:80 utf8:120 ps:80; do
  warnings=$(MANWIDTH=${device#*:} man --warnings -E UTF-8 -T"${device%:*}" -l "$manual" 2>&1 >/dev/null || true)
  if [ -n "$warnings" ]; then
    echo "the manual formats with warnings for $device:"
    echo "$warnings"
    exit 1
  fi
done
echo "ok: $(wc -w <<< "$help_options") options, exit statuses $help_statuses"
