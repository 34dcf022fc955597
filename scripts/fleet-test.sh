#!/usr/bin/env bash
# Runs the fleet playbook (contrib/ansible/clean-fleet.yml) against this
# machine over a local connection: the demo samples, encrypted with three
# stored keys, are cleaned with automatic key choice; the report is fetched,
# merged, and checked against the restored files. With --deb the Debian
# package is built and installed here with apt (needs root) instead of
# copying the bare binary. Skips (exit 0) when ansible-playbook is missing.
# Usage: scripts/fleet-test.sh [--deb]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
if ! command -v ansible-playbook >/dev/null; then
  echo "fleet-test: SKIPPED: ansible-playbook not found" \
    "(python3 -m venv ~/ansible && ~/ansible/bin/pip install ansible-core, then put ~/ansible/bin on PATH)"
  exit 0
fi
command -v jq >/dev/null || { echo "fleet-test: jq is missing (scripts/install-deps.sh)"; exit 1; }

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

mkdir "$scratch/files"
source scripts/samples.sh
encrypt_samples "$scratch/files"
cat >"$scratch/hosts.ini" <<INI
[cleaner_targets]
fleet-local ansible_connection=local ansible_python_interpreter=$(command -v python3)
INI

export ANSIBLE_LOCALHOST_WARNING=false ANSIBLE_INVENTORY_UNPARSED_WARNING=false
playbook_status=0
ansible-playbook -i "$scratch/hosts.ini" contrib/ansible/clean-fleet.yml "${copy[@]}" \
  -e "{\"cleaner_folders\": [\"$scratch/files\"], \"cleaner_reports\": \"$scratch/reports\", \"cleaner_remove_work\": true}" || playbook_status=$?
if [ "$playbook_status" -ne 0 ]; then
  echo "fleet-test: FAILED: ansible-playbook exited $playbook_status"
  exit 1
fi

status=0
for entry in "${samples[@]}"; do
  set -- $entry
  if cmp -s "data/samples/$1" "$scratch/files/$1"; then
    echo "$1 (key $2): restored byte for byte"
  else
    echo "FAIL: $1 (key $2) not restored"
    status=1
  fi
done
report=$scratch/reports/fleet-local.jsonl
cleaned=$(jq -s '[.[] | select(.outcome == "cleaned")] | length' "$report")
exit_code=$(jq -s '[.[] | select(.summary)] | last | .exit_code' "$report")
[ "$cleaned" = "${#samples[@]}" ] || { echo "FAIL: the report counts $cleaned cleaned files"; status=1; }
[ "$exit_code" = 0 ] || { echo "FAIL: the report's summary gives exit code $exit_code"; status=1; }
echo "== Merged table"
column -t -s $'\t' "$scratch/reports/all.tsv"
[ "$(wc -l <"$scratch/reports/all.tsv")" -eq $((1 + ${#samples[@]} + 1)) ] ||
  { echo "FAIL: the merged table should hold a header, ${#samples[@]} files and a summary"; status=1; }
[ "$status" -eq 0 ] && echo "fleet-test: passed" || echo "fleet-test: FAILED"
exit $status
