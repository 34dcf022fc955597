#!/usr/bin/env bash
# The fleet playbook's jq merge: reports become one table with a header, one
# row per record and one summary row per host; missing fields stay empty and
# a tab inside a path cannot shift the columns. A target that does not exist
# has a row and is counted in its host's summary. With the hosts' outcomes
# the playbook writes, every host gets a summary row: also one that failed,
# could not be reached, was not run, or left no report or half a one.
# Usage: fleet_merge_test.sh BUILD_DIR VERSION
set -euo pipefail
merge=$(dirname "$0")/../../contrib/ansible/merge-reports.jq
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0

cat >"$scratch/pc-1.jsonl" <<'JSON'
{"path":"/srv/a/report.doc.xqz","outcome":"cleaned","key":0,"output":"/srv/a/report.doc","backup":"/srv/a/report.doc.xqz.backup_by_ovex","bytes":1234}
{"path":"/srv/a/tab\there.pdf.kx9","outcome":"not cleaned","key":9,"bytes":0,"reason":"wrong key?"}
{"path":"/srv/typo","outcome":"invalid path","reason":"no such file or directory"}
{"summary":true,"scanned":2,"exit_code":0}
JSON
cat >"$scratch/pc-2.jsonl" <<'JSON'
{"path":"/home/b/x.tmq","outcome":"keys detected","keys":[4,"5*"]}
{"path":"/home/b/y.txt","outcome":"skipped"}
{"summary":true,"exit_code":9}
JSON
# Ended by a signal before its summary.
cat >"$scratch/pc-3.jsonl" <<'JSON'
{"path":"/srv/c/big.doc.xqz","outcome":"cleaned","key":0,"bytes":5}
JSON
cat >"$scratch/hosts.json" <<'JSON'
{"pc-1": {"state": "done", "exit_code": 0}, "pc-2": {"state": "failed", "exit_code": 9},
 "pc-3": {"state": "failed", "exit_code": 143}, "pc-4": {"state": "unreachable", "detail": "ssh: connection refused"},
 "pc-5": {"state": "error", "detail": "Copy the binary: not found"}, "pc-6": {"state": "not run"},
 "pc-7": {"state": "failed", "exit_code": 9}}
JSON

tab=$'\t'
header="host${tab}path${tab}outcome${tab}key${tab}output${tab}backup${tab}bytes${tab}reason or keys"
pc1="pc-1${tab}/srv/a/report.doc.xqz${tab}cleaned${tab}0${tab}/srv/a/report.doc${tab}/srv/a/report.doc.xqz.backup_by_ovex${tab}1234${tab}
pc-1${tab}/srv/a/tab\\there.pdf.kx9${tab}not cleaned${tab}9${tab}${tab}${tab}0${tab}wrong key?
pc-1${tab}/srv/typo${tab}invalid path${tab}${tab}${tab}${tab}${tab}no such file or directory"
pc2="pc-2${tab}/home/b/x.tmq${tab}keys detected${tab}${tab}${tab}${tab}${tab}4 5*
pc-2${tab}/home/b/y.txt${tab}skipped${tab}${tab}${tab}${tab}${tab}"
pc3="pc-3${tab}/srv/c/big.doc.xqz${tab}cleaned${tab}0${tab}${tab}${tab}5${tab}"
summary() { printf '%s\t\tsummary\t\t\t\t\t%s' "$1" "$2"; }

# By hand: the reports alone.
expected="$header
$pc1
$(summary pc-1 "exit 0, 1 invalid path")
$pc2
$(summary pc-2 "exit 9")"
actual=$(jq -rn -f "$merge" "$scratch/pc-1.jsonl" "$scratch/pc-2.jsonl")
if [ "$actual" != "$expected" ]; then
  echo "FAIL: merged table of two reports differs"
  diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") || true
  status=1
fi

# As the playbook runs it: hosts without a (whole) report come last.
expected="$header
$pc1
$(summary pc-1 "done, exit 0, 1 invalid path")
$pc2
$(summary pc-2 "failed, exit 9")
$pc3
$(summary pc-3 "failed, exit 143, report cut short")
$(summary pc-4 "unreachable: ssh: connection refused")
$(summary pc-5 "error: Copy the binary: not found")
$(summary pc-6 "not run")
$(summary pc-7 "failed, exit 9, no report")"
actual=$(jq -rn -f "$merge" --slurpfile hosts "$scratch/hosts.json" \
  "$scratch/pc-1.jsonl" "$scratch/pc-2.jsonl" "$scratch/pc-3.jsonl" </dev/null)
if [ "$actual" != "$expected" ]; then
  echo "FAIL: merged table with the hosts' outcomes differs"
  diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") || true
  status=1
fi

# Every host failed before writing a report: the table still has their rows.
expected="$header
$(summary pc-4 "unreachable: ssh: connection refused")"
printf '{"pc-4": {"state": "unreachable", "detail": "ssh: connection refused"}}\n' >"$scratch/down.json"
actual=$(jq -rn -f "$merge" --slurpfile hosts "$scratch/down.json" </dev/null)
if [ "$actual" != "$expected" ]; then
  echo "FAIL: merged table without any report differs"
  diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") || true
  status=1
fi
exit $status
