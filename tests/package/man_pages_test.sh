#!/usr/bin/env bash
# Both man pages render without a single warning, and each names every switch
# or command its program's usage text shows.
# Usage: man_pages_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0

for page in vaultmoth-cleaner vaultmoth-keytool; do
  file=$build/man/$page.1
  warnings=$(groff -man -ww -z "$file" 2>&1)
  [ -z "$warnings" ] || { echo "FAIL: groff warns on $page.1:"; echo "$warnings"; status=1; }
  warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$file" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "FAIL: man warns on $page.1:"; echo "$warnings"; status=1; }
  groff -man -Tascii -P-cbou "$file" >"$scratch/$page.txt"
done

# Each switch must open an entry of its own (a tag line of the rendered page).
has_entry() {
  local page=$1 word=$2
  grep -qE "^ {7}(.*, )?$(printf '%s' "$word" | sed 's/[?]/[?]/g')([ ,]|$)" "$scratch/$page.txt"
}
usage=$(cd "$scratch" && "$build/vaultmoth-cleaner" /h || true)
for switch in $(printf '%s\n' "$usage" | grep -oE '^  /. |^  /. or /. ' | grep -oE '/.'); do
  has_entry vaultmoth-cleaner "$switch" || { echo "FAIL: vaultmoth-cleaner.1 has no entry for $switch"; status=1; }
done
for command in $("$build/vaultmoth-keytool" 2>&1 | grep -oE '^  vaultmoth-keytool [a-z-]+' | awk '{print $2}' | sort -u); do
  has_entry vaultmoth-keytool "$command" || { echo "FAIL: vaultmoth-keytool.1 has no entry for $command"; status=1; }
done
exit $status
