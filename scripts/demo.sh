#!/usr/bin/env bash
# Builds the cleaner and runs it on the bundled demo data in a scratch directory.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target vaultmoth-cleaner
scratch=$(mktemp -d)
cd "$scratch"
set +e
"$OLDPWD/build/vaultmoth-cleaner"
echo "exit code: $?"
