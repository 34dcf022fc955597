#!/usr/bin/env bash
# cpack -G DEB builds a package whose dependencies come from the binaries and
# that holds the programs, the man pages and the README; apt accepts it.
# Usage: deb_package_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1 version=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"${CPACK_COMMAND:-cpack}" --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; exit 1; }
deb=$(find "$scratch/out" -maxdepth 1 -name "vaultmoth-cleaner_${version}_*.deb")
[ -n "$deb" ] || { echo "FAIL: no vaultmoth-cleaner_${version}_*.deb"; ls "$scratch/out"; exit 1; }

status=0
depends=$(dpkg-deb -f "$deb" Depends)
for library in libssl3 libc6 libstdc++6; do
  printf '%s\n' "$depends" | grep -qE "(^|, )$(printf '%s' "$library" | sed 's/+/[+]/g')( |,|$)" ||
    { echo "FAIL: Depends lacks $library: $depends"; status=1; }
done
contents=$(dpkg-deb -c "$deb")
for file in usr/bin/vaultmoth-cleaner usr/bin/vaultmoth-keytool usr/share/man/man1/vaultmoth-cleaner.1 \
    usr/share/man/man1/vaultmoth-keytool.1 usr/share/doc/vaultmoth-cleaner/README.md; do
  printf '%s\n' "$contents" | grep -qE " \./$file\$" || { echo "FAIL: package lacks $file"; status=1; }
done

# The packaged (stripped) program still runs.
dpkg-deb -x "$deb" "$scratch/root"
line=$("$scratch/root/usr/bin/vaultmoth-cleaner" --version)
[ "$line" = "vaultmoth-cleaner $version" ] || { echo "FAIL: packaged program printed '$line'"; status=1; }
exit $status
