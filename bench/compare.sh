#!/usr/bin/env bash
# Each workload of the performance table against the tool a user compares
# with, best of several runs on each side, with the ratios and the cleaner's
# peak memory. Builds nothing: needs vaultmoth-cleaner and vaultmoth-keytool
# in BUILD_DIR. Works in a scratch directory on the disk of $TMPDIR (default
# /var/tmp), removed at the end.
# Usage: bench/compare.sh [BUILD_DIR]
# Sizes (environment): SMALL_FILES=5000 BIG_MIB=1024 REGION_MIB=2048
#                      WALK_FILES=100000 RUNS=3
# As root with xfsprogs and loop devices, the large rows run again on a
# loop-mounted XFS image with reflinks, where outputs start as clones.
#                      ROWS="small large xfs walk" (the groups of rows to run)
# A quick run: SMALL_FILES=500 BIG_MIB=64 REGION_MIB=128 WALK_FILES=5000 RUNS=1 bench/compare.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
small_files=${SMALL_FILES:-5000}
big_mib=${BIG_MIB:-1024}
region_mib=${REGION_MIB:-2048}
walk_files=${WALK_FILES:-100000}
runs=${RUNS:-3}
row_groups=" ${ROWS:-small large xfs walk} "
wanted() { [[ "$row_groups" == *" $1 "* ]]; }
for tool in vaultmoth-cleaner vaultmoth-keytool; do
  [ -x "$build/$tool" ] || { echo "$build/$tool is missing: build it first"; exit 2; }
done

scratch=${TMPDIR:-/var/tmp}
# Plain and encrypted copies of the largest file, the cleaner's output, the reference copy.
need_mib=$(( (region_mib > big_mib ? region_mib : big_mib) * 7 + small_files * 70 / 1024 * 3 + 1088 ))
free_mib=$(( $(df --output=avail -k "$scratch" | tail -1) / 1024 ))
if [ "$free_mib" -lt "$need_mib" ]; then
  echo "Not enough free space in $scratch: $free_mib MiB free, $need_mib MiB needed (lower the sizes)"
  exit 2
fi

work=$(mktemp -d "$scratch/vaultmoth-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Keys 0-2 cover the whole file after a 512-byte header; key 3 an 8 KiB region.
cat > "$work/keys.txt" <<'KEYS'
xor    3c9a5f17e2448b01d6f3290ec57ab468 bx 512 0xFFFFFFFF 0  16
tea    9e3779b97f4a7c15f39cc0605cedc834 bt 512 0xFFFFFFFF 32 8
aes128 000102030405060708090a0b0c0d0e0f ba 512 0xFFFFFFFF 0  16
aes128 0f0e0d0c0b0a09080706050403020100 br 512 8192       0  16
KEYS
mkdir "$work/tool"
cp "$build/vaultmoth-cleaner" "$work/tool/"

now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }'; }
min() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }
max() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b > a) ? b : a }'; }
use_key() { "$build/vaultmoth-keytool" keyfile "$work/keys.txt" "$1" "$work/tool/decoder.keys" >/dev/null; }

# Puts every cleaned input back under its encrypted name and drops the outputs.
restore() {
  python3 - "$1" <<'PY'
import os, sys
for root, _, files in os.walk(sys.argv[1]):
    for name in files:
        if name.endswith(".backup_by_ovex"):
            done = os.path.join(root, name[: -len(".backup_by_ovex")])
            os.replace(os.path.join(root, name), done)
            base, _ = os.path.splitext(done)
            if os.path.exists(base):
                os.remove(base)
PY
}

# Where the large rows' files live: $work, or the XFS image.
base=$work
# KiB available on the file system of $base.
avail() { df --output=avail -k "$base" | tail -1; }

# Best of $runs for the reference command "$@" (run in $base); sets ref_best
# and ref_kib, the most space one run took.
reference() {
  ref_best=""
  ref_kib=0
  for _ in $(seq "$runs"); do
    rm -rf "$base/ref"
    sync
    local before; before=$(avail)
    local start; start=$(now)
    (cd "$base" && "$@")
    ref_best=$(min "$ref_best" "$(since "$start")")
    ref_kib=$(max "$ref_kib" $(( before - $(avail) )))
  done
  rm -rf "$base/ref"
}

# Best of $runs for the cleaner on $1, then sync -f unless $2 is "nosync";
# sets clean_best, the highest peak RSS and clean_kib, the most space one
# run took (its log is written elsewhere).
cleaner() {
  clean_best=""
  rss=""
  clean_kib=0
  for _ in $(seq "$runs"); do
    restore "$1"
    sync
    local before; before=$(avail)
    local start; start=$(now)
    (cd "$work" && /usr/bin/time -f '%M' -o "$work/rss" "$work/tool/vaultmoth-cleaner" /s /b "$1" >/dev/null)
    [ "${2:-}" = nosync ] || sync -f "$1"
    clean_best=$(min "$clean_best" "$(since "$start")")
    clean_kib=$(max "$clean_kib" $(( before - $(avail) )))
    rss=$(max "$rss" "$(cat "$work/rss")")
    rm -f "$work"/*.log
  done
}

rows=()
# label, reference time, cleaner time, kind (time: cleaner/ref; throughput: ref/cleaner)
row() {
  local ratio
  if [ "$4" = time ]; then
    ratio=$(awk -v r="$2" -v c="$3" 'BEGIN { printf "%.2fx the time", c / r }')
  else
    ratio=$(awk -v r="$2" -v c="$3" 'BEGIN { printf "%.2fx the throughput", r / c }')
  fi
  rows+=("$(printf '| %s | %.2f s | %.2f s | %s | %d MB |' "$1" "$2" "$3" "$ratio" $(( $5 / 1024 )))")
  echo "${rows[-1]}"
}

echo "Best of $runs; the reference is followed by sync -f, as the cleaner is."
# Small files: distinct plain files of 2-60 KB encrypted with the XOR key.
small_rows() {
mkdir "$work/small"
python3 - "$work/small" "$small_files" <<'PY'
import os, random, sys
random.seed(7)
root, count = sys.argv[1], int(sys.argv[2])
for n in range(count):
    d = os.path.join(root, f"d{n % 50}")
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, f"f{n}.doc"), "wb") as f:
        f.write(random.randbytes(random.randint(2048, 61440)))
PY
find "$work/small" -type f -name '*.doc' | while read -r f; do
  "$build/vaultmoth-keytool" encrypt "$work/keys.txt" 0 "$f" "$f" >/dev/null
  rm "$f"
done
use_key 0
reference sh -c 'cp -r small ref && sync -f ref'
cleaner "$work/small"
row "$small_files files of 2-60 KB, XOR" "$ref_best" "$clean_best" time "$rss"
rm -rf "$work/small"
}
! wanted small || small_rows

# Large files: one per key kind, then a larger one whose region is 8 KiB.
# The reference copies the plain file ("$4" adds cp's options); "$5" set adds
# the space each side took to the label.
large() {  # key, MiB, label, cp options, space
  mkdir "$base/big"
  head -c "$2M" /dev/urandom > "$base/big/plain.bin"
  "$build/vaultmoth-keytool" encrypt "$work/keys.txt" "$1" "$base/big/plain.bin" "$base/big/data.bin" >/dev/null
  use_key "$1"
  reference sh -c "mkdir ref && cp ${4:-} big/plain.bin ref/ && sync -f ref/plain.bin"
  mv "$base/big/plain.bin" "$work/plain.bin"
  cleaner "$base/big"
  cmp -s "$base/big/data.bin" "$work/plain.bin" || { echo "restored file differs ($3)"; exit 1; }
  local label=$3
  [ -z "${5:-}" ] || label="$3 (new space: cp $(( ref_kib / 1024 )) MiB, cleaner $(( clean_kib / 1024 )) MiB)"
  row "$label" "$ref_best" "$clean_best" "${6:-throughput}" "$rss"
  rm -rf "$base/big" "$work/plain.bin"
}
if wanted large; then
  large 1 "$big_mib" "$big_mib MiB whole body, TEA-32"
  large 2 "$big_mib" "$big_mib MiB whole body, AES-128"
  large 0 "$big_mib" "$big_mib MiB whole body, XOR"
  large 3 "$region_mib" "$region_mib MiB with an 8 KiB region"
fi

# The same on XFS with reflinks: the region row against a reflink copy (its
# time matters less than the space both take), the whole-body rows against a
# copy.
xfs_rows() {
  if [ "$(id -u)" != 0 ] || ! command -v mkfs.xfs >/dev/null; then
    echo "XFS rows skipped: they need root and mkfs.xfs (xfsprogs)"
    return
  fi
  truncate -s $(( (region_mib > big_mib ? region_mib : big_mib) * 3 + 1024 ))M "$work/xfs.img"
  mkdir "$work/xfs"
  if ! mkfs.xfs -q -m reflink=1 "$work/xfs.img" || ! mount -o loop "$work/xfs.img" "$work/xfs"; then
    echo "XFS rows skipped: the loop image could not be made or mounted"
    return
  fi
  trap 'umount "$work/xfs" 2>/dev/null; rm -rf "$work"' EXIT
  base=$work/xfs
  large 3 "$region_mib" "XFS: $region_mib MiB with an 8 KiB region vs cp --reflink" --reflink=always space time
  # cp itself clones where it can: the whole-body reference is a real copy.
  large 1 "$big_mib" "XFS: $big_mib MiB whole body, TEA-32" --reflink=never space
  large 2 "$big_mib" "XFS: $big_mib MiB whole body, AES-128" --reflink=never space
  large 0 "$big_mib" "XFS: $big_mib MiB whole body, XOR" --reflink=never space
  base=$work
  umount "$work/xfs"
}
! wanted xfs || xfs_rows

# The walk: files none of which has the key's extension.
walk_rows() {
mkdir "$work/walk"
python3 - "$work/walk" "$walk_files" <<'PY'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
for n in range(count):
    d = os.path.join(root, f"d{n % 100}")
    os.makedirs(d, exist_ok=True)
    open(os.path.join(d, f"f{n}.txt"), "wb").close()
PY
# The walk writes nothing but its log: like find, it is timed without a sync.
use_key 0
reference sh -c 'find walk -type f > /dev/null'
cleaner "$work/walk" nosync
row "walk of $walk_files files, none matching" "$ref_best" "$clean_best" time "$rss"
}
! wanted walk || walk_rows

echo
echo "| workload | reference | cleaner | ratio | peak RSS |"
echo "|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
