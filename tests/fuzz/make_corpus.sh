#!/usr/bin/env bash
# Regenerates the seed corpora from real key containers, key files and files
# encrypted by the key tool. Usage: tests/fuzz/make_corpus.sh <vaultmoth-keytool>
set -euo pipefail
keytool=$(realpath "$1")
cd "$(dirname "$0")"
keys=../../data/keys.txt
samples=../../data/samples
corpus=corpus
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
rm -rf "$corpus"
mkdir -p "$corpus"/{key_container_fuzz,key_file_fuzz,command_line_fuzz,clean_file_fuzz,key_detection_fuzz}

# The parsers see unscrambled bytes: undo the scrambling of the stored form.
unscramble() {
  python3 -c '
import sys
data = open(sys.argv[1], "rb").read()
out = bytes(((((b + 0x5B) & 0xFF) ^ 0xC3) + 0x27 & 0xFF) ^ 0x9E for b in data)
open(sys.argv[2], "wb").write(out)' "$1" "$2"
}

"$keytool" container "$keys" "$scratch/container"
unscramble "$scratch/container" "$corpus/key_container_fuzz/all-keys"
for n in 0 4 8 11; do
  "$keytool" keyfile "$keys" "$n" "$scratch/keyfile"
  unscramble "$scratch/keyfile" "$corpus/key_file_fuzz/key-$n"
  cp "$corpus/key_file_fuzz/key-$n" "$scratch/body-$n"
done
# A container of two entries: each body behind its length (counting itself).
python3 -c '
import struct, sys
out = b""
for path in sys.argv[2:]:
    body = open(path, "rb").read()
    out += struct.pack("<I", len(body) + 4) + body
open(sys.argv[1], "wb").write(out)' "$corpus/key_container_fuzz/two-keys" "$scratch/body-4" "$scratch/body-11"

# Argument lists, split at zero bytes.
printf '/s\0/k\0005\0/tmp/some dir/*' >"$corpus/command_line_fuzz/key-id"
printf '/a\0-f\0docs/' >"$corpus/command_line_fuzz/detect"
printf '/b\0/n\0/D\0a.doc.kx9\0///' >"$corpus/command_line_fuzz/external"
printf '/k\0 -4294967296\0x' >"$corpus/command_line_fuzz/big-key"
printf -- '--help' >"$corpus/command_line_fuzz/help"
printf '/k' >"$corpus/command_line_fuzz/missing-key"

# Clean one file: the first byte picks the key (index into the fuzz target's
# list) and the name's first letter, the rest is the encrypted content.
index=0
for key in 2 5 6 9 11; do
  letter=$(printf "\\x$(printf %x $((97 + index)))")
  head -c 16384 "$samples/report.doc" >"$scratch/plain"
  "$keytool" encrypt "$keys" "$key" "$scratch/plain" "$scratch/$letter" >/dev/null
  encrypted=$(ls "$scratch/$letter".*)
  { printf "\\x$(printf %02x $index)"; cat "$encrypted"; } >"$corpus/clean_file_fuzz/key-$key"
  rm -f "$encrypted"
  index=$((index + 1))
done

# Key detection: encrypted documents with zero runs, and a plain one.
for key in 0 5 8 11; do
  head -c 16384 "$samples/report.doc" >"$scratch/report"
  "$keytool" encrypt "$keys" "$key" "$scratch/report" "$scratch/report" >/dev/null
  rm "$scratch/report"
  mv "$scratch"/report.* "$corpus/key_detection_fuzz/report-key-$key"
done
cp "$samples/letter.txt" "$corpus/key_detection_fuzz/letter"
