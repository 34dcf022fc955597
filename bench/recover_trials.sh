#!/usr/bin/env bash
# How often "vaultmoth-keytool recover" finds an unknown XOR key: each trial
# encrypts FILES documents of a corpus (bench/recover_corpus.sh) with a
# random key, header and region, recovers the key from the encrypted files
# alone, and cleans them with it through the cleaner's "/b". A trial ends
#   right    every file is restored byte for byte, and the key line XORs every
#            offset as the one used does (a key byte 0 at an edge lets a
#            header or end one step off do the same);
#   refused  recover wrote nothing and said why;
#   wrong    anything else: a key was written that is not the one used, or
#            that does not restore every file.
# HEADERS is a range "LOW-HIGH" to draw header lengths from evenly (default
# 0-1024), or a list of lengths to draw from ("0,3,37,512").
# With RECOVER_TRIALS_KEEP=DIR set, the encrypted files and key line of each
# trial that is not right are kept in DIR/trial-N to look into.
# Usage: bench/recover_trials.sh BUILD_DIR CORPUS_DIR [TRIALS] [FILES] [SEED] [HEADERS]
set -euo pipefail
build=$(cd "${1:?usage: bench/recover_trials.sh BUILD_DIR CORPUS_DIR [TRIALS] [FILES] [SEED] [HEADERS]}" && pwd)
corpus=$(cd "${2:?corpus directory}" && pwd)
trials=${3:-20}
per_trial=${4:-5}
RANDOM=${5:-27}
header_choice=${6:-0-1024}
keytool=$build/vaultmoth-keytool

# Office documents, images and databases: the types the cleaner's check knows.
mapfile -t documents < <(find "$corpus" -maxdepth 1 -type f \
  \( -name '*.doc' -o -name '*.xls' -o -name '*.ppt' -o -name '*.docx' -o -name '*.xlsx' -o -name '*.pptx' \
  -o -name '*.odt' -o -name '*.ods' -o -name '*.pdf' -o -name '*.png' -o -name '*.jpg' -o -name '*.gif' \
  -o -name '*.sqlite' -o -name '*.db' \) | sort)
[ "${#documents[@]}" -ge "$per_trial" ] || { echo "recover_trials: too few documents in $corpus"; exit 1; }
# Region lengths of the kind the family uses; the last is longer than any file.
regions=(4096 8192 65536 1000005 1048576 4000000000)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cleaner=$scratch/tool/vaultmoth-cleaner-trials-$$
mkdir -p "$scratch/tool"
cp "$build/vaultmoth-cleaner" "$cleaner"

# Sets `header`. Random numbers are drawn outside subshells, which would
# not move RANDOM on: a seed gives the same trials every time.
draw_header() {
  if [[ $header_choice == *-* ]]; then
    local low=${header_choice%-*} high=${header_choice#*-}
    header=$((low + (RANDOM * 32768 + RANDOM) % (high - low + 1)))
  else
    local lengths
    IFS=, read -r -a lengths <<<"$header_choice"
    header=${lengths[RANDOM % ${#lengths[@]}]}
  fi
}
right=0 refused=0 wrong=0
keep() {
  [ -n "${RECOVER_TRIALS_KEEP:-}" ] || return 0
  mkdir -p "$RECOVER_TRIALS_KEEP/trial-$trial"
  cp "$scratch/keys.txt" "$scratch"/kept/*.vmq "$RECOVER_TRIALS_KEEP/trial-$trial/"
}
# The byte that key KEY after HEADER over REGION bytes XORs offset P with;
# the cleaner cuts the region to whole 4-byte steps.
mask() {
  local key=$1 header=$2 region=$(($3 - $3 % 4)) p=$4
  if ((p < header || p >= header + region)); then
    echo 0
  else
    echo $((16#${key:2*((p - header) % 16):2}))
  fi
}
# Whether two key lines XOR alike the offsets around their headers, and
# around their ends when both ends are known (the files tell the rest).
alike() {
  local key1=$1 header1=$2 region1=$3 key2=$4 header2=$5 region2=$6 ends=$7 from to p
  local spans=("$((header1 < header2 ? header1 : header2)) $((header1 > header2 ? header1 : header2))")
  if [ "$ends" = exact ]; then
    local end1=$((header1 + region1 - region1 % 4)) end2=$((header2 + region2 - region2 % 4))
    spans+=("$((end1 < end2 ? end1 : end2)) $((end1 > end2 ? end1 : end2))")
  fi
  for span in "${spans[@]}"; do
    read -r from to <<<"$span"
    for ((p = (from > 16 ? from - 16 : 0); p < to + 16; p++)); do
      [ "$(mask "$key1" "$header1" "$region1" "$p")" = "$(mask "$key2" "$header2" "$region2" "$p")" ] || return 1
    done
  done
}
for trial in $(seq 1 "$trials"); do
  key=""
  for _ in $(seq 16); do
    printf -v byte '%02x' $((RANDOM % 256))
    key+=$byte
  done
  draw_header
  region=${regions[RANDOM % ${#regions[@]}]}
  line="xor $key vmq $header $region 0 16"
  echo "$line" >"$scratch/keys.txt"
  rm -rf "$scratch/files" && mkdir "$scratch/files"
  picked=()
  while [ "${#picked[@]}" -lt "$per_trial" ]; do
    candidate=${documents[RANDOM % ${#documents[@]}]}
    [[ " ${picked[*]} " == *" $candidate "* ]] || picked+=("$candidate")
  done
  encrypted=()
  for original in "${picked[@]}"; do
    name=$(basename "$original")
    "$keytool" encrypt "$scratch/keys.txt" 0 "$original" "$scratch/files/$name" >/dev/null
    encrypted+=("$scratch/files/$name.vmq")
  done
  types=$(for f in "${picked[@]}"; do echo "${f##*.}"; done | sort | uniq -c | awk '{printf "%s%s×%s", sep, $2, $1; sep=" "}')
  rm -f "$scratch/tool/decoder.keys"
  rm -rf "$scratch/kept" && mkdir "$scratch/kept" && cp "${encrypted[@]}" "$scratch/kept/"
  start=$(date +%s.%N)
  if ! "$keytool" recover "${encrypted[@]}" -o "$scratch/tool/decoder.keys" >"$scratch/out" 2>"$scratch/err"; then
    seconds=$(echo "$(date +%s.%N) - $start" | bc)
    if [ -e "$scratch/tool/decoder.keys" ]; then
      outcome=wrong
    else
      outcome=refused
    fi
    printf 'trial %2d: %-7s (%.1f s) header %4d region %10d [%s]: %s\n' "$trial" "$outcome" "$seconds" "$header" \
      "$region" "$types" "$(cat "$scratch/err")"
    [ "$outcome" = refused ] && refused=$((refused + 1)) || wrong=$((wrong + 1))
    keep
    continue
  fi
  seconds=$(echo "$(date +%s.%N) - $start" | bc)
  got=$(head -n 1 "$scratch/out")
  chmod 0644 "$scratch/tool/decoder.keys"
  (cd "$scratch" && "$cleaner" /s /b "$scratch/files" >/dev/null 2>&1) || true
  restored=0
  for original in "${picked[@]}"; do
    cmp -s "$original" "$scratch/files/$(basename "$original")" && restored=$((restored + 1))
  done
  read -r _ got_key _ got_header got_region _ <<<"$got"
  ends=open
  grep -q '^# region: exactly' "$scratch/out" && [ "$region" -lt 4000000000 ] && ends=exact
  if [ "$restored" = "$per_trial" ] && alike "$got_key" "$got_header" "$got_region" "$key" "$header" "$region" "$ends"; then
    outcome=right
    right=$((right + 1))
  else
    outcome=wrong
    wrong=$((wrong + 1))
    keep
  fi
  printf 'trial %2d: %-7s (%.1f s) header %4d region %10d [%s]: found header %s region %s, %d of %d restored; %s\n' \
    "$trial" "$outcome" "$seconds" "$header" "$region" "$types" "$got_header" "$got_region" "$restored" \
    "$per_trial" "$(tail -n +2 "$scratch/out" | tr '\n' ' ')"
done
echo "recover_trials: $right right, $refused refused, $wrong wrong of $trials trials ($per_trial files each," \
  "headers $header_choice)"
