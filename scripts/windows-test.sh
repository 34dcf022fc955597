#!/usr/bin/env bash
# The Windows build from the same sources: cross-compiles the cleaner for
# x86_64 and i686 with mingw-w64, runs the portable unit tests and a clean of
# the demo samples under wine64, and compares the restored files and the run
# log with a Linux run. Skips (exit 0) when mingw-w64 or wine is missing.
# Usage: scripts/windows-test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
start=$(date +%s)
phase_start=$start
phase_done() {
  echo "   ($1: $(($(date +%s) - phase_start)) s)"
  phase_start=$(date +%s)
}

for tool in x86_64-w64-mingw32-g++-posix i686-w64-mingw32-g++-posix x86_64-w64-mingw32-windres; do
  if ! command -v "$tool" >/dev/null; then
    echo "windows-test: SKIPPED: $tool not found (apt-get install mingw-w64)"
    exit 0
  fi
done
wine=$(command -v wine64 || command -v wine || true)
if [ -z "$wine" ]; then
  echo "windows-test: SKIPPED: no wine64 or wine command (apt-get install wine64 wine)"
  exit 0
fi
export WINEDEBUG=-all
export WINEPREFIX=${WINEPREFIX:-$root/build-wine/prefix}
mkdir -p "$WINEPREFIX"
"$wine" wineboot -i >/dev/null 2>&1 || true
phase_done "wine prefix"

echo "== Native build: key tool and the Linux cleaner"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target vaultmoth-keytool vaultmoth-cleaner >/dev/null
phase_done "native build"

for arch in x86_64 i686; do
  echo "== Cross build: $arch"
  tests=$([ "$arch" = x86_64 ] && echo ON || echo OFF)
  cmake -S . -B "build-win-$arch" -G Ninja --toolchain "cmake/toolchains/mingw-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVAULTMOTH_TESTS=OFF -DVAULTMOTH_BENCHMARKS=OFF \
    -DVAULTMOTH_WINDOWS_TESTS="$tests" -DVAULTMOTH_HOST_KEYTOOL="$root/build/vaultmoth-keytool" >/dev/null
  cmake --build "build-win-$arch" -j "$(nproc)" >/dev/null
  ls -l "build-win-$arch/vaultmoth-cleaner.exe"
  phase_done "$arch build"
done

echo "== Unit tests under wine (x86_64)"
# These cases are written for POSIX paths and names: "/" as the separator and
# names as bytes kept through undecodable sequences. On Windows names are
# UTF-16 and "\" separates, so they do not apply there.
posix_only='PathHelpers.*:ScanRootSetPath.*:FromNative.*:Names/LosslessRoundTrip.*:NameRulesTest.*'
posix_only+=':Texts/PrintableTable.*/UndecodableBytes:Cases/ShortenPathTable.*'
unit_status=0
(cd build-win-x86_64 && "$wine" ./windows_unit_tests.exe --gtest_brief=1 --gtest_filter="-$posix_only") || unit_status=$?
phase_done "unit tests"

echo "== End-to-end: the demo samples cleaned on Linux and under wine"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# original file, key number in data/keys.txt: the demo samples (the AES one
# goes through the system's provider), and under AES-256 a file large enough
# to be flushed by a thread while it is written
source scripts/samples.sh
originals=()
for entry in "${samples[@]}"; do
  set -- $entry
  originals+=("data/samples/$1 $2")
done
head -c 20000000 /dev/urandom >"$scratch/large.bin"
originals+=("$scratch/large.bin 11")
for side in linux windows; do
  mkdir -p "$scratch/$side/files"
  for entry in "${originals[@]}"; do
    set -- $entry
    build/vaultmoth-keytool encrypt data/keys.txt "$2" "$1" "$scratch/$side/files/$(basename "$1")" >/dev/null
  done
done

# The run log's lines without their time stamps, as UTF-8 with plain line ends.
log_lines() { iconv -f UTF-16 -t UTF-8 "$1" | tr -d '\r' | sed -E 's/^\[[0-9. :]+\] - //'; }

# The single-instance lock is machine-wide on Linux: a private network
# namespace keeps a cleaner run elsewhere on this machine from holding it.
isolated=()
if unshare --net true 2>/dev/null; then isolated=(unshare --net); fi

e2e_status=0
for entry in "${originals[@]}"; do
  set -- $entry
  name=$(basename "$1")
  (cd "$scratch/linux" && "${isolated[@]}" "$root/build/vaultmoth-cleaner" /s /k "$2" files >/dev/null) || true
  (cd "$scratch/windows" && "$wine" "$root/build-win-x86_64/vaultmoth-cleaner.exe" /s /k "$2" files >/dev/null) || true
  linux_log=$(ls -t "$scratch"/linux/vaultmoth-cleaner_*.log | head -1)
  windows_log=$(ls -t "$scratch"/windows/vaultmoth-cleaner.exe_*.log | head -1)
  log_lines "$linux_log" >"$scratch/linux-$2.txt"
  # Lines that name the system itself differ by nature; paths differ by separator.
  log_lines "$windows_log" | sed 's#\\#/#g' >"$scratch/windows-$2.txt"
  if ! cmp -s "$1" "$scratch/windows/files/$name"; then
    echo "FAIL: $name (key $2) not restored byte for byte under wine"
    e2e_status=1
  else
    echo "$name (key $2): restored byte for byte under wine"
  fi
  # The system's version and machine identifier are reported, and differ by nature.
  same_system='^INFO: (OS|Machine guid): '
  if ! diff <(grep -Ev "$same_system" "$scratch/linux-$2.txt") <(grep -Ev "$same_system" "$scratch/windows-$2.txt") \
      >"$scratch/diff-$2.txt"; then
    echo "FAIL: run log lines differ (key $2; < Linux, > wine):"
    cat "$scratch/diff-$2.txt"
    e2e_status=1
  else
    echo "   run log: $(wc -l <"$scratch/linux-$2.txt") lines, the same as Linux's apart from: $(grep -E "$same_system" "$scratch/windows-$2.txt" | tr '\n' ';')"
  fi
done
phase_done "end-to-end"

echo "== Total time: $(($(date +%s) - start)) s"
[ "$unit_status" -eq 0 ] || echo "windows-test: unit tests under wine FAILED (status $unit_status)"
[ "$e2e_status" -eq 0 ] || echo "windows-test: end-to-end clean under wine FAILED"
exit $((unit_status != 0 || e2e_status != 0))
