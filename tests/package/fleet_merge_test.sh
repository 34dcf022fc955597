#!/usr/bin/env bash
# The fleet playbook's jq merge: two hosts' reports become one table with a
# header, one row per file and one summary row per host; missing fields stay
# empty and a tab inside a path cannot shift the columns.
# Usage: fleet_merge_test.sh BUILD_DIR VERSION
set -euo pipefail
merge=$(dirname "$0")/../../contrib/ansible/merge-reports.jq
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cat >"$scratch/pc-1.jsonl" <<'JSON'
{"path":"/srv/a/report.doc.xqz","outcome":"cleaned","key":0,"output":"/srv/a/report.doc","backup":"/srv/a/report.doc.xqz.backup_by_ovex","bytes":1234}
{"path":"/srv/a/tab\there.pdf.kx9","outcome":"not cleaned","key":9,"bytes":0,"reason":"wrong key?"}
{"summary":true,"scanned":2,"exit_code":0}
JSON
cat >"$scratch/pc-2.jsonl" <<'JSON'
{"path":"/home/b/x.tmq","outcome":"keys detected","keys":[4,"5*"]}
{"path":"/home/b/y.txt","outcome":"skipped"}
{"summary":true,"exit_code":9}
JSON

tab=$'\t'
expected="host${tab}path${tab}outcome${tab}key${tab}output${tab}backup${tab}bytes${tab}reason or keys
pc-1${tab}/srv/a/report.doc.xqz${tab}cleaned${tab}0${tab}/srv/a/report.doc${tab}/srv/a/report.doc.xqz.backup_by_ovex${tab}1234${tab}
pc-1${tab}/srv/a/tab\\there.pdf.kx9${tab}not cleaned${tab}9${tab}${tab}${tab}0${tab}wrong key?
pc-1${tab}${tab}summary${tab}${tab}${tab}${tab}${tab}exit 0
pc-2${tab}/home/b/x.tmq${tab}keys detected${tab}${tab}${tab}${tab}${tab}4 5*
pc-2${tab}/home/b/y.txt${tab}skipped${tab}${tab}${tab}${tab}${tab}
pc-2${tab}${tab}summary${tab}${tab}${tab}${tab}${tab}exit 9"
actual=$(jq -rn -f "$merge" "$scratch/pc-1.jsonl" "$scratch/pc-2.jsonl")
if [ "$actual" != "$expected" ]; then
  echo "FAIL: merged table differs"
  diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") || true
  exit 1
fi
