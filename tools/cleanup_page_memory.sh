#!/usr/bin/env bash
# The resident memory the clean-up page adds at 10,000 worktrees against a plain ListView of as
# many rows, each side in a process of its own (so that memory one side freed cannot serve the
# other), five processes a side: prints each side's median and the ratio. Both sides hold the same
# inventory (the ListView does not read it); the ratio is printed with it and without its share. Uses the benchmark
# program of an optimised build ($VELMORA_BUILD_DIR, default build/; tools/bench.sh builds it).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
program="${VELMORA_BENCH_PROGRAM:-${VELMORA_BUILD_DIR:-$root/build}/bench/velmora_benchmarks}"
runs="${VELMORA_BENCH_REPETITIONS:-5}"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
for side in BM_CleanupPageMemory BM_CleanupBaselineMemory; do
  for i in $(seq "$runs"); do
    QT_QPA_PLATFORM=offscreen "$program" --benchmark_filter="^$side/" --benchmark_format=json \
      >"$out/$side-$i.json" 2>/dev/null
  done
done
python3 - "$out" "$runs" <<'REPORT'
import json, statistics, sys
folder, runs = sys.argv[1], int(sys.argv[2])
def figures(side, counter):
    values = []
    for i in range(1, runs + 1):
        with open(f"{folder}/{side}-{i}.json") as f:
            for entry in json.load(f)["benchmarks"]:
                if counter in entry:
                    values.append(entry[counter])
    return values
def without_inventory(side, counter):
    return [v - i for v, i in zip(figures(side, counter), figures(side, "inventory_MiB"))]
inventory = figures("BM_CleanupPageMemory", "inventory_MiB")
if inventory:
    print(f"inventory both sides hold: {statistics.median(inventory):.1f} MiB (median of {len(inventory)} processes)")
for what, counter, read in (("while shown, both holding the inventory", "shown_MiB", figures),
                            ("at its peak, both holding the inventory", "peak_MiB", figures),
                            ("while shown, without the inventory", "shown_MiB", without_inventory),
                            ("at its peak, without the inventory", "peak_MiB", without_inventory)):
    page = read("BM_CleanupPageMemory", counter)
    baseline = read("BM_CleanupBaselineMemory", counter)
    if not page or not baseline:
        print(f"clean-up page memory {what}: no figures")
        continue
    p, b = statistics.median(page), statistics.median(baseline)
    ratio = f"{p / b:.2f}x" if b > 0 else "n/a"
    print(f"clean-up page memory {what}, 10,000 worktrees: {p:.1f} MiB vs ListView {b:.1f} MiB = {ratio} "
          f"(medians of {len(page)} and {len(baseline)} processes; page {', '.join(f'{v:.1f}' for v in page)}; "
          f"ListView {', '.join(f'{v:.1f}' for v in baseline)})")
REPORT
