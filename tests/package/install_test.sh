#!/usr/bin/env bash
# cmake --install --strip (as the README says) into a scratch prefix: every
# file in place, the key list where the key tool looks for it, programs
# without debug information or compiler notes that run from there and name
# the project version.
# Usage: install_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1 version=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"${CMAKE_COMMAND:-cmake}" --install "$build" --prefix "$prefix" --strip >/dev/null

status=0
doc=share/doc/vaultmoth-cleaner
for file in bin/vaultmoth-cleaner bin/vaultmoth-keytool share/man/man1/vaultmoth-cleaner.1.gz \
    share/man/man1/vaultmoth-keytool.1.gz $doc/README.md $doc/changelog.gz $doc/copyright \
    share/vaultmoth-cleaner/keys.txt; do
  [ -s "$prefix/$file" ] || { echo "FAIL: $file not installed"; status=1; }
done
for program in vaultmoth-cleaner vaultmoth-keytool; do
  sections=$(readelf -S -W "$prefix/bin/$program" | grep -oE ' \.(debug_[a-z]+|comment|symtab) ' | sort -u | tr -d ' ' || true)
  [ -z "$sections" ] || { echo "FAIL: installed $program keeps" $sections; status=1; }
  # From an empty directory: nothing the build tree holds may be needed.
  line=$(cd "$prefix" && "./bin/$program" --version) || { echo "FAIL: $program --version exited $?"; status=1; }
  [ "$line" = "$program $version" ] || { echo "FAIL: $program --version printed '$line'"; status=1; }
done
[ -z "$(find "$prefix" -name '*.log')" ] || { echo "FAIL: --version left a run log"; status=1; }
exit $status
