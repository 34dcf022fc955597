#!/usr/bin/env bash
# Runs the fleet playbook (contrib/ansible/clean-fleet.yml) against this
# machine over a local connection:
#   1. the demo samples, encrypted with three stored keys, are cleaned with
#      automatic key choice; report and table are checked against the files;
#   2. a second run changes nothing and keeps the first run's report;
#   3. --check over newly encrypted samples lists them and changes nothing;
#   4. a run in which every host fails (one unreachable, one without Python)
#      still writes a table with a row for each;
#   5. a batch with too many failures stops the run; the hosts after it are
#      in the table as not run.
# No run may leave its work folder behind. With --deb the Debian package is
# built and installed here with apt (needs root) instead of copying the bare
# binary. ansible-lint (production profile) checks the playbook where it is
# installed. Skips (exit 0) when ansible-playbook is missing.
# Usage: scripts/fleet-test.sh [--deb]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
if ! command -v ansible-playbook >/dev/null; then
  echo "fleet-test: SKIPPED: ansible-playbook not found (apt-get install ansible)"
  exit 0
fi
command -v jq >/dev/null || { echo "fleet-test: jq is missing (scripts/install-deps.sh)"; exit 1; }

status=0
fail() { echo "FAIL: $*"; status=1; }
if command -v ansible-lint >/dev/null; then
  ansible-lint --profile production contrib/ansible/ >/tmp/fleet-lint.$$ 2>&1 || { cat /tmp/fleet-lint.$$; fail "ansible-lint"; }
  rm -f /tmp/fleet-lint.$$
else
  echo "fleet-test: ansible-lint not found, the playbook is not linted (apt-get install ansible-lint)"
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target vaultmoth-cleaner vaultmoth-keytool >/dev/null
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

copy=(-e "cleaner_binary=$root/build/vaultmoth-cleaner")
if [ "${1:-}" = --deb ]; then
  # Leave the machine as it was: remove the package again unless it was installed before.
  if ! dpkg-query -W -f='${Status}' vaultmoth-cleaner 2>/dev/null | grep -q "install ok installed"; then
    trap 'rm -rf "$scratch"; apt-get remove -y -qq vaultmoth-cleaner >/dev/null' EXIT
  fi
  cmake --build build -j "$(nproc)" >/dev/null
  (cd build && cpack -G DEB -B "$scratch/package" >/dev/null)
  copy=(-e "cleaner_deb=$(ls "$scratch"/package/vaultmoth-cleaner_*.deb)")
fi

source scripts/samples.sh
mkdir "$scratch/files" "$scratch/dry" "$scratch/reports"
encrypt_samples "$scratch/files"
encrypt_samples "$scratch/dry"
cat >"$scratch/hosts.ini" <<INI
[cleaner_targets]
fleet-local ansible_connection=local ansible_python_interpreter=$(command -v python3)
INI
cat >"$scratch/down.ini" <<INI
[cleaner_targets]
fleet-nopython ansible_connection=local ansible_python_interpreter=/nonexistent/python3
fleet-down ansible_host=127.0.0.1 ansible_port=9 ansible_ssh_common_args='-o BatchMode=yes -o ConnectTimeout=3'
INI

export ANSIBLE_LOCALHOST_WARNING=false ANSIBLE_INVENTORY_UNPARSED_WARNING=false ANSIBLE_NOCOLOR=1
work_folders() { find "${TMPDIR:-/tmp}" -maxdepth 1 -name 'vaultmoth-cleaner.*' | sort; }
# play NAME INVENTORY FOLDER [ansible-playbook args]: runs the playbook, its
# output in $scratch/NAME.log; sets run_dir (the run's report folder),
# changed (the local host's count) and playbook_status.
play() {
  local name=$1 inventory=$2 folder=$3
  shift 3
  local before
  before=$(ls "$scratch/reports")
  local work_before
  work_before=$(work_folders)
  playbook_status=0
  ansible-playbook -i "$inventory" contrib/ansible/clean-fleet.yml "${copy[@]}" "$@" \
    -e "{\"cleaner_folders\": [\"$folder\"], \"cleaner_reports\": \"$scratch/reports\"}" \
    >"$scratch/$name.log" 2>&1 || playbook_status=$?
  run_dir=$scratch/reports/$(comm -13 <(printf '%s\n' "$before") <(ls "$scratch/reports") | head -n 1)
  changed=$(grep -oE '^fleet-local +: .*changed=[0-9]+' "$scratch/$name.log" | grep -oE '[0-9]+$' || true)
  [ "$(work_folders)" = "$work_before" ] || fail "$name: a work folder was left: $(comm -13 <(echo "$work_before") <(work_folders))"
  echo "== $name: ansible-playbook exited $playbook_status, changed=${changed:-?}, reports in ${run_dir#"$scratch"/}"
}
show_log() { echo "---- $1.log"; cat "$scratch/$1.log"; }
cleaned_in() { jq -s '[.[] | select(.outcome == "cleaned")] | length' "$1"; }
summary_row() { awk -F'\t' -v host="$2" '$1 == host && $3 == "summary" {print $8}' "$1/all.tsv"; }

# 1. Clean.
play first "$scratch/hosts.ini" "$scratch/files"
[ "$playbook_status" -eq 0 ] || { show_log first; fail "the first run exited $playbook_status"; }
for entry in "${samples[@]}"; do
  set -- $entry
  if cmp -s "data/samples/$1" "$scratch/files/$1"; then
    echo "$1 (key $2): restored byte for byte"
  else
    fail "$1 (key $2) not restored"
  fi
done
first=$run_dir
[ "$(cleaned_in "$first/fleet-local.jsonl")" = "${#samples[@]}" ] || fail "the first report counts the wrong number of cleaned files"
[ "$changed" -ge 1 ] || fail "the first run reports no change"
column -t -s $'\t' "$first/all.tsv"
[ "$(wc -l <"$first/all.tsv")" -eq $((1 + ${#samples[@]} + 1)) ] ||
  fail "the first table should hold a header, ${#samples[@]} files and a summary"
[ "$(summary_row "$first" fleet-local)" = "done, exit 0" ] || fail "first summary row: $(summary_row "$first" fleet-local)"
ls "$first"/fleet-local.vaultmoth-cleaner_*.log >/dev/null || fail "the first run's log was not fetched"
cp "$first/fleet-local.jsonl" "$scratch/first-report"

# 2. Again: nothing left to clean, nothing changed, the first record kept.
play second "$scratch/hosts.ini" "$scratch/files"
[ "$playbook_status" -eq 0 ] || { show_log second; fail "the second run exited $playbook_status"; }
[ "$changed" = 0 ] || { show_log second; fail "the second run reports changed=$changed"; }
[ "$run_dir" != "$first" ] || fail "the second run wrote into the first run's folder"
cmp -s "$scratch/first-report" "$first/fleet-local.jsonl" || fail "the second run changed the first run's report"
[ "$(cleaned_in "$run_dir/fleet-local.jsonl")" = 0 ] || fail "the second run cleaned files again"
[ "$(summary_row "$run_dir" fleet-local)" = "done, exit 0" ] || fail "second summary row: $(summary_row "$run_dir" fleet-local)"

# 3. A dry run: the encrypted files stay as they are and are listed.
dry_files() { find "$scratch/dry" -printf '%p %s %T@ %m\n' | sort; }
listing_before=$(dry_files)
play check "$scratch/hosts.ini" "$scratch/dry" --check
[ "$playbook_status" -eq 0 ] || { show_log check; fail "the --check run exited $playbook_status"; }
[ "$changed" = 0 ] || fail "the --check run reports changed=$changed"
[ "$(dry_files)" = "$listing_before" ] || fail "the --check run changed the files"
[[ "$run_dir" == *-dry-run ]] || fail "the dry run's folder $run_dir is not marked as one"
listed=$(jq -s '[.[] | select(.outcome == "listed")] | length' "$run_dir/fleet-local.jsonl" 2>/dev/null || echo 0)
[ "$listed" = "${#samples[@]}" ] || fail "the dry run's report lists $listed files"

# 4. Every host fails: the table is still written, with a row for each.
play down "$scratch/down.ini" "$scratch/files"
[ "$playbook_status" -ne 0 ] || fail "a run in which every host failed exited 0"
if [ -f "$run_dir/all.tsv" ]; then
  column -t -s $'\t' "$run_dir/all.tsv"
  [[ "$(summary_row "$run_dir" fleet-down)" == unreachable* ]] || fail "fleet-down: $(summary_row "$run_dir" fleet-down)"
  [[ "$(summary_row "$run_dir" fleet-nopython)" == error:* ]] || fail "fleet-nopython: $(summary_row "$run_dir" fleet-nopython)"
else
  show_log down
  fail "a run in which every host failed wrote no table"
fi

# 5. Batches of two, and more than a quarter of the first failed: the run
# stops there, and the host after it is in the table as not run.
cat >"$scratch/batches.ini" <<INI
[cleaner_targets]
fleet-local ansible_connection=local ansible_python_interpreter=$(command -v python3)
fleet-nopython ansible_connection=local ansible_python_interpreter=/nonexistent/python3
fleet-later ansible_connection=local ansible_python_interpreter=$(command -v python3)
INI
play batches "$scratch/batches.ini" "$scratch/files" -e cleaner_serial=2
[ "$playbook_status" -ne 0 ] || fail "a run with a failed host exited 0"
[ "$(summary_row "$run_dir" fleet-local)" = "done, exit 0" ] || fail "batches: fleet-local: $(summary_row "$run_dir" fleet-local)"
[ "$(summary_row "$run_dir" fleet-later)" = "not run" ] || { show_log batches; fail "batches: fleet-later: $(summary_row "$run_dir" fleet-later)"; }

[ "$status" -eq 0 ] && echo "fleet-test: passed" || echo "fleet-test: FAILED"
exit $status
