#!/usr/bin/env bash
# Times git-tidewarden scans of generated repositories: N repositories (default 200), each with one
# commit and one linked worktree, scanned the way the probe scans (one repository at a time), with
# and without sizes, and with four repositories at a time for comparison. Prints the median of
# $RUNS runs of each (default 3). With $BASELINE_SCRIPT (another version of git-tidewarden.js)
# that script is timed on the same repositories in the same run, on node with the launcher's flags.
# Usage: bench/git_tidewarden_scan_timing.sh <build folder> [N]
set -euo pipefail
build="${1:?build folder}"
count="${2:-200}"
launcher="$build/git-tidewarden/git-tidewarden"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null GIT_AUTHOR_NAME=Bench GIT_AUTHOR_EMAIL=bench@example.invalid
export GIT_COMMITTER_NAME=Bench GIT_COMMITTER_EMAIL=bench@example.invalid GIT_OPTIONAL_LOCKS=0
mkdir -p "$work/root"
for i in $(seq 1 "$count"); do
  repo="$work/root/repo$i"
  git init -q -b main "$repo"
  echo "$i" > "$repo/file.txt"
  git -C "$repo" add file.txt
  git -C "$repo" commit -q -m "first"
  git -C "$repo" worktree add -q -b "topic$i" "$work/root/repo$i-wt"
done
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
measure() {
  for _ in $(seq 1 "${RUNS:-3}"); do
    start=$(date +%s%N)
    ${runner:-"$launcher"} scan "$work/root" --json --buckets "$@" --no-progress --no-squash-detect --no-detect-owners > "$work/report.json"
    end=$(date +%s%N)
    echo $(( (end - start) / 1000000 ))
  done | median
}
echo "repositories=$count worktrees=$((count * 2))"
if [ -n "${BASELINE_SCRIPT:-}" ]; then
  runner="/usr/bin/node --jitless --no-expose-wasm $BASELINE_SCRIPT"
  echo "baseline, concurrency 1, no sizes: $(measure --concurrency 1) ms"
  runner=
fi
echo "concurrency 1, no sizes: $(measure --concurrency 1) ms"
echo "concurrency 1, sizes:    $(measure --concurrency 1 --sizes) ms"
echo "concurrency 4, no sizes: $(measure --concurrency 4) ms"
python3 -c "import json,sys; r=json.load(open('$work/report.json')); print('repos in report:', len(r['repos']), 'worktrees:', sum(len(x['worktrees']) for x in r['repos']))"
