#!/usr/bin/env bash
# Builds the cleaner, encrypts the bundled samples with three stored keys in a
# scratch directory, lets the cleaner find and restore them, and compares the
# results with the originals.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target vaultmoth-cleaner vaultmoth-keytool >/dev/null

scratch=$(mktemp -d)
mkdir "$scratch/files"
source scripts/samples.sh
encrypt_samples "$scratch/files"
echo "Encrypted samples in $scratch/files:"
ls "$scratch/files"

cd "$scratch"
echo
echo "== Which keys fit? (key detection, /a)"
"$root/build/vaultmoth-cleaner" /s /a files | grep "Probably keys" || true
for entry in "${samples[@]}"; do
  set -- $entry
  echo
  echo "== Cleaning with key $2 (/k $2)"
  "$root/build/vaultmoth-cleaner" /s /k "$2" files | grep -E "Cleaning \[|infected files found" || true
done

echo
echo "== Restored files compared with the originals"
for entry in "${samples[@]}"; do
  set -- $entry
  cmp "files/$1" "$root/data/samples/$1" && echo "$1: identical"
done
echo
echo "Backups, run logs and restored files are in $scratch"
