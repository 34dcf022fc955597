#!/usr/bin/env bash
# Cleaning throughput against cp, and peak memory, for one large file per key
# kind. Usage: bench/clean.sh [BUILD_DIR] [SIZES_MIB...]   (default: build 100 1024)
# Needs the cleaner and vaultmoth-keytool built in BUILD_DIR. Prints one line per run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(100 1024)

work=$(mktemp -d "${TMPDIR:-/var/tmp}/vaultmoth-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Keys whose region covers the whole file, so every byte goes through the cipher.
cat > "$work/keys.txt" <<'KEYS'
xor    3c9a5f17e2448b01d6f3290ec57ab468 bx 512 0xFFFFFFFF 0  16
tea    9e3779b97f4a7c15f39cc0605cedc834 bt 512 0xFFFFFFFF 32 8
aes128 000102030405060708090a0b0c0d0e0f ba 512 0xFFFFFFFF 0  16
KEYS
kinds=(xor tea32 aes128)
mkdir "$work/tool" "$work/data"
cp "$build/vaultmoth-cleaner" "$work/tool/"

seconds() { awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN { print b - a }'; }
calc() { awk "BEGIN { print $1 }"; }

for size in "${sizes[@]}"; do
  head -c "${size}M" /dev/urandom > "$work/plain.bin"
  sync
  start=$(date +%s.%N)
  cp "$work/plain.bin" "$work/copy.bin" && sync
  cp_time=$(seconds "$start")
  rm -f "$work/copy.bin"
  printf '%5d MiB  cp                %6.2f s  %7.1f MB/s\n' "$size" "$cp_time" \
    "$(calc "$size * 1.048576 / $cp_time")"
  for k in 0 1 2; do
    "$build/vaultmoth-keytool" keyfile "$work/keys.txt" "$k" "$work/tool/decoder.keys" >/dev/null
    "$build/vaultmoth-keytool" encrypt "$work/keys.txt" "$k" "$work/plain.bin" "$work/data/sample" >/dev/null
    sync
    start=$(date +%s.%N)
    (cd "$work" && /usr/bin/time -f '%M' -o "$work/rss" "$work/tool/vaultmoth-cleaner" /s /b "$work/data" >/dev/null)
    sync
    clean_time=$(seconds "$start")
    cmp -s "$work/data/sample" "$work/plain.bin" || { echo "restored file differs ($size MiB, ${kinds[$k]})"; exit 1; }
    printf '%5d MiB  clean %-10s  %6.2f s  %7.1f MB/s  %5.2fx cp  peak RSS %d KiB\n' "$size" "${kinds[$k]}" \
      "$clean_time" "$(calc "$size * 1.048576 / $clean_time")" "$(calc "$clean_time / $cp_time")" \
      "$(cat "$work/rss")"
    rm -f "$work"/data/* "$work"/*.log
  done
done
