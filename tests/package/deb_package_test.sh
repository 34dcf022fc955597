#!/usr/bin/env bash
# cpack -G DEB builds a package whose dependencies come from the binaries,
# that holds the programs, the key list, the compressed man pages and
# Debian's documentation files, and that lintian (where installed) passes
# without an error or a warning and with the hardening in place.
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
for library in libssl3 libc6 libstdc++6 libgcc-s1 zlib1g; do
  printf '%s\n' "$depends" | grep -qE "(^|, )$(printf '%s' "$library" | sed 's/+/[+]/g')( |,|$)" ||
    { echo "FAIL: Depends lacks $library: $depends"; status=1; }
done
# An extended description: more than the one summary line.
[ "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 2 ] || { echo "FAIL: no extended description"; status=1; }
contents=$(dpkg-deb -c "$deb")
doc=usr/share/doc/vaultmoth-cleaner
for file in usr/bin/vaultmoth-cleaner usr/bin/vaultmoth-keytool usr/share/man/man1/vaultmoth-cleaner.1.gz \
    usr/share/man/man1/vaultmoth-keytool.1.gz $doc/README.md $doc/changelog.gz $doc/copyright \
    usr/share/vaultmoth-cleaner/keys.txt; do
  printf '%s\n' "$contents" | grep -qE " \./$file\$" || { echo "FAIL: package lacks $file"; status=1; }
done

dpkg-deb -x "$deb" "$scratch/root"
# The packaged (stripped) program still runs.
line=$("$scratch/root/usr/bin/vaultmoth-cleaner" --version)
[ "$line" = "vaultmoth-cleaner $version" ] || { echo "FAIL: packaged program printed '$line'"; status=1; }
# The changelog's latest entry is this version.
head=$(zcat "$scratch/root/$doc/changelog.gz" 2>/dev/null | head -n 1 || true)
[[ "$head" == "vaultmoth-cleaner ($version) "* ]] || { echo "FAIL: changelog starts '$head'"; status=1; }
cmp -s "$scratch/root/usr/share/vaultmoth-cleaner/keys.txt" "$(dirname "$0")/../../data/keys.txt" ||
  { echo "FAIL: packaged keys.txt differs from data/keys.txt"; status=1; }

if ! command -v lintian >/dev/null; then
  echo "SKIPPED lintian: not installed (apt-get install lintian); the other package checks ran"
  exit $status
fi
# Errors and warnings fail, and so do the informational hardening and
# unneeded-section notes where the build is hardened (not in a sanitizer or
# debug build, which is never packaged).
lintian_status=0
lintian --display-info --fail-on error,warning "$deb" >"$scratch/lintian.txt" 2>&1 || lintian_status=$?
report=$(grep -v 'running with root privileges' "$scratch/lintian.txt" || true)
[ -z "$report" ] || printf 'lintian:\n%s\n' "$report"
[ "$lintian_status" -eq 0 ] || { echo "FAIL: lintian exited $lintian_status"; status=1; }
if [ "${VAULTMOTH_HARDENED:-1}" = 1 ] &&
    printf '%s\n' "$report" | grep -qE ': (hardening-|binary-has-unneeded-section)'; then
  echo "FAIL: lintian finds the binaries without hardening or with unneeded sections"
  status=1
fi
exit $status
