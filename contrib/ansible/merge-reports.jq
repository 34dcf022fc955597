# The fleet's reports as one tab-separated table: a header, one row per record
# (a file, or a target that does not exist) and one summary row per host.
# Inputs are the reports, named <host>.jsonl. The playbook adds the hosts'
# outcomes (--slurpfile hosts hosts.json, {"<host>": {"state", "exit_code",
# "detail"}}), so that a host without a report still gets its summary row.
def row: map(. // "" | tostring) | @tsv;
def record_row($host):
  [$host, .path, .outcome, .key, .output, .backup, .bytes,
   (.reason // (.keys | if type == "array" then map(tostring) | join(" ") else . end))];
(($ARGS.named.hosts // [{}])[0]) as $outcomes
| def summary_row($host; $summary; $records; $invalid):
    ($outcomes[$host] // {}) as $outcome
    | [($outcome.state | values) + ($outcome.detail | if . then ": " + . else "" end),
       ($summary.exit_code // $outcome.exit_code | values | "exit \(.)"),
       (if $invalid > 0 then "\($invalid) invalid path" else empty end),
       (if $summary then empty
        elif $records > 0 then "report cut short"
        elif $outcome.state == null or $outcome.exit_code != null then "no report"
        else empty end)]
    | [$host, "", "summary", "", "", "", "", join(", ")];
["host", "path", "outcome", "key", "output", "backup", "bytes", "reason or keys"],
(foreach ((inputs | {host: (input_filename | sub(".*/"; "") | sub("\\.jsonl$"; "")), record: .}), {end: true}) as $item
  ({hosts: [], records: {}, invalid: {}, summarized: {}, rows: []};
   if $item.end then
     .rows = [(.hosts + ($outcomes | keys_unsorted) | reduce .[] as $h ([]; if index([$h]) then . else . + [$h] end))[] as $h
              | select(.summarized[$h] | not)
              | summary_row($h; null; .records[$h] // 0; .invalid[$h] // 0)]
   elif $item.record.summary then
     .summarized[$item.host] = true
     | .rows = [summary_row($item.host; $item.record; .records[$item.host] // 0; .invalid[$item.host] // 0)]
   else
     (if .records[$item.host] then . else .hosts += [$item.host] end)
     | .records[$item.host] += 1
     | .invalid[$item.host] += (if $item.record.outcome == "invalid path" then 1 else 0 end)
     | .rows = [$item.record | record_row($item.host)]
   end;
   .rows[]))
| row
