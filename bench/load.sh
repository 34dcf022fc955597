#!/usr/bin/env bash
# Load runs of the real cleaner, by hand (too big for CTest): a tree of many
# small encrypted files, then a few very large ones. Each run must complete
# and restore every file byte-exact; prints files/s, MB/s and peak RSS.
# Usage: bench/load.sh [BUILD_DIR] [SMALL_FILES] [BIG_FILES] [BIG_MIB]
#        (default: build 100000 10 1024). Works in /var/tmp, removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
small_files=${2:-100000}
big_files=${3:-10}
big_mib=${4:-1024}

work=$(mktemp -d "${TMPDIR:-/var/tmp}/vaultmoth-load.XXXXXX")
trap 'rm -rf "$work"' EXIT
# An AES key whose region covers whole files, so that every byte after the
# header goes through the cipher; given to the cleaner as its key file.
echo "aes128 000102030405060708090a0b0c0d0e0f ld 512 0xFFFFFFFF 0 16" > "$work/keys.txt"
mkdir "$work/tool"
cp "$build/vaultmoth-cleaner" "$work/tool/"
"$build/vaultmoth-keytool" keyfile "$work/keys.txt" 0 "$work/tool/decoder.keys" >/dev/null

# Runs the cleaner on $1; sets elapsed (s) and rss (KiB).
clean() {
  sync
  (cd "$work" && /usr/bin/time -f '%e %M' -o "$work/time" "$work/tool/vaultmoth-cleaner" /s /b "$1" >/dev/null)
  read -r elapsed rss < "$work/time"
  rm -f "$work"/*.log
}
calc() { awk "BEGIN { printf \"%.1f\", $1 }"; }

# Small files: 1,000 distinct plain files of 1 to 16 KiB encrypted once, copied
# round-robin into 100 directories.
mkdir "$work/templates" "$work/tree"
python3 - "$work/templates" <<'PY'
import os, random, sys
random.seed(7)
for i in range(1000):
    with open(os.path.join(sys.argv[1], f"t{i}"), "wb") as f:
        f.write(random.randbytes(random.randint(1024, 16384)))
PY
for i in $(seq 0 999); do
  "$build/vaultmoth-keytool" encrypt "$work/keys.txt" 0 "$work/templates/t$i" "$work/templates/e$i" >/dev/null
  mv "$work/templates/e$i.ld" "$work/templates/e$i"
done
python3 - "$work/templates" "$work/tree" "$small_files" <<'PY'
import os, shutil, sys
templates, tree, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
for n in range(count):
    d = os.path.join(tree, f"d{n % 100}")
    os.makedirs(d, exist_ok=True)
    shutil.copyfile(os.path.join(templates, f"e{n % 1000}"), os.path.join(d, f"f{n}.dat.ld"))
PY
small_bytes=$(du -sb "$work/tree" | cut -f1)
clean "$work/tree"
python3 - "$work/templates" "$work/tree" "$small_files" <<'PY'
import os, sys
templates, tree, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
plain = [open(os.path.join(templates, f"t{i}"), "rb").read() for i in range(1000)]
bad = 0
for n in range(count):
    d = os.path.join(tree, f"d{n % 100}")
    with open(os.path.join(d, f"f{n}.dat"), "rb") as f:
        bad += f.read() != plain[n % 1000]
    bad += not os.path.exists(os.path.join(d, f"f{n}.dat.ld.backup_by_ovex"))
sys.exit(f"{bad} small files not restored" if bad else 0)
PY
printf '%7d small files  %7.1f s  %8.1f files/s  %7.1f MB/s  peak RSS %d KiB  all restored\n' "$small_files" \
  "$elapsed" "$(calc "$small_files / $elapsed")" "$(calc "$small_bytes / 1000000 / $elapsed")" "$rss"
rm -rf "$work/tree" "$work/templates"

# Big files: one plain file encrypted once and copied.
mkdir "$work/big"
head -c "${big_mib}M" /dev/urandom > "$work/plain.bin"
"$build/vaultmoth-keytool" encrypt "$work/keys.txt" 0 "$work/plain.bin" "$work/big/e" >/dev/null
for i in $(seq 2 "$big_files"); do cp "$work/big/e.ld" "$work/big/big$i.bin.ld"; done
mv "$work/big/e.ld" "$work/big/big1.bin.ld"
clean "$work/big"
for i in $(seq 1 "$big_files"); do
  cmp -s "$work/big/big$i.bin" "$work/plain.bin" || { echo "big$i.bin not restored"; exit 1; }
done
printf '%7d files of %d MiB  %7.1f s  %8.2f files/s  %7.1f MB/s  peak RSS %d KiB  all restored\n' "$big_files" \
  "$big_mib" "$elapsed" "$(calc "$big_files / $elapsed")" "$(calc "$big_files * $big_mib * 1.048576 / $elapsed")" "$rss"
