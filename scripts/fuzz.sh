#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for the
# given number of seconds (default 30), two at a time, starting from the seed
# corpora in tests/fuzz/corpus. Exits non-zero when a target finds a crash,
# a leak or a hang; the reproducer is left in build-fuzz/fuzz-runs/<target>/.
set -euo pipefail
seconds=${1:-30}
jobs=${FUZZ_JOBS:-2}
cd "$(dirname "$0")/.."
root=$(pwd)

runtime_present() {
  command -v clang++ >/dev/null 2>&1 &&
    [ -e "$(clang++ -print-file-name=libclang_rt.fuzzer-x86_64.a 2>/dev/null)" ] &&
    [ "$(clang++ -print-file-name=libclang_rt.fuzzer-x86_64.a)" != libclang_rt.fuzzer-x86_64.a ]
}
if ! runtime_present; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang libclang-rt-14-dev >/dev/null
fi

source scripts/compiler-cache.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DVAULTMOTH_FUZZ=ON -DVAULTMOTH_TESTS=OFF \
  -DVAULTMOTH_BENCHMARKS=OFF "${cache_args[@]}" >/dev/null
cmake --build build-fuzz -j2 --target vaultmoth_fuzz_targets

runs=build-fuzz/fuzz-runs
mkdir -p "$runs"
run_one() {
  local target=$1 dir=$runs/$1
  rm -rf "$dir"
  mkdir -p "$dir/corpus"
  cp "$root/tests/fuzz/corpus/$target/"* "$dir/corpus/"
  # Standard output and input stay away from the terminal: the cleaner's
  # console would otherwise draw on it.
  (cd "$dir" && "$root/build-fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
    corpus </dev/null >/dev/null 2>fuzz.log)
}

targets=$(cd build-fuzz/fuzz && ls ./*_fuzz | sed 's|^\./||')
declare -A pids
failed=0
report() {
  local target=$1 status=$2 log=$runs/$1/fuzz.log
  if [ "$status" -eq 0 ]; then
    echo "$target: ok, $(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 | sed 's/[[:space:]]\+/ /g')"
  else
    echo "$target: FAILED (exit $status), log $log"
    grep -E 'ERROR|runtime error|SUMMARY|Test unit written' "$log" | head -20
    failed=1
  fi
}
for target in $targets; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_one "$target" &
  pids[$target]=$!
done
for target in $targets; do
  status=0
  wait "${pids[$target]}" || status=$?
  report "$target" "$status"
done
exit $failed
