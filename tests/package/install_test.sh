#!/usr/bin/env bash
# cmake --install into a scratch prefix: every file in place, both programs
# run from there and name the project version.
# Usage: install_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1 version=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"${CMAKE_COMMAND:-cmake}" --install "$build" --prefix "$prefix" >/dev/null

status=0
for file in bin/vaultmoth-cleaner bin/vaultmoth-keytool share/man/man1/vaultmoth-cleaner.1 \
    share/man/man1/vaultmoth-keytool.1 share/doc/vaultmoth-cleaner/README.md; do
  [ -s "$prefix/$file" ] || { echo "FAIL: $file not installed"; status=1; }
done
for program in vaultmoth-cleaner vaultmoth-keytool; do
  # From an empty directory: nothing the build tree holds may be needed.
  line=$(cd "$prefix" && "./bin/$program" --version) || { echo "FAIL: $program --version exited $?"; status=1; }
  [ "$line" = "$program $version" ] || { echo "FAIL: $program --version printed '$line'"; status=1; }
done
[ -z "$(find "$prefix" -name '*.log')" ] || { echo "FAIL: --version left a run log"; status=1; }
exit $status
