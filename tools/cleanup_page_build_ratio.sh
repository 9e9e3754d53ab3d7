#!/usr/bin/env bash
# The clean-up page's build and first frame against the plain ListView of as many rows, at 100,
# 1,000 and 10,000, each side and size in a process of its own (so that one run's heap cannot serve
# or burden the next), the sides alternated, $VELMORA_BENCH_REPETITIONS rounds (default 5): prints
# each side's median and the ratio, twice:
# - with the C library's allocator as it comes: it gives freed memory back to the system when the
#   free top of its heap passes a threshold, so a build can start by faulting in its memory afresh.
#   The ListView's small heap does so on every build (the window's buffer and the grabbed image,
#   about 10 MB); the page's larger heap does so only on some runs, which makes its figure bimodal.
# - with that threshold and the one for separate mappings fixed high on both sides, so that neither
#   side's build pays for memory coming back from the system: each side's own work.
# Uses the benchmark program of an optimised build ($VELMORA_BUILD_DIR, default build/; tools/bench.sh
# builds it), or $VELMORA_BENCH_PROGRAM.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
program="${VELMORA_BENCH_PROGRAM:-${VELMORA_BUILD_DIR:-$root/build}/bench/velmora_benchmarks}"
rounds="${VELMORA_BENCH_REPETITIONS:-5}"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
fixed="glibc.malloc.trim_threshold=536870912:glibc.malloc.mmap_threshold=536870912"
for mode in default fixed; do
  for round in $(seq "$rounds"); do
    for size in 100 1000 10000; do
      for side in BM_CleanupPageShown/worktrees BM_CleanupBaselineListView/rows; do
        name="${side%%/*}"
        if [ "$mode" = fixed ]; then
          env GLIBC_TUNABLES="$fixed" QT_QPA_PLATFORM=offscreen "$program" --benchmark_filter="^$side:$size\$" \
            --benchmark_format=json >"$out/$mode-$name-$size-$round.json" 2>/dev/null
        else
          env -u GLIBC_TUNABLES QT_QPA_PLATFORM=offscreen "$program" --benchmark_filter="^$side:$size\$" \
            --benchmark_format=json >"$out/$mode-$name-$size-$round.json" 2>/dev/null
        fi
      done
    done
  done
done
python3 - "$out" "$rounds" <<'REPORT'
import json, statistics, sys
folder, rounds = sys.argv[1], int(sys.argv[2])
def time(path):
    with open(path) as f:
        runs = [b for b in json.load(f)["benchmarks"] if b.get("run_type") == "iteration"]
    if not runs or "error_message" in runs[0]:
        sys.exit(f"cleanup_page_build_ratio.sh: no figure in {path}")
    return runs[0]["real_time"]
for mode, title in (("default", "allocator as it comes"), ("fixed", "allocator thresholds fixed on both sides")):
    print(f"{title}:")
    for size in (100, 1000, 10000):
        page = statistics.median(time(f"{folder}/{mode}-BM_CleanupPageShown-{size}-{r}.json") for r in range(1, rounds + 1))
        anchor = statistics.median(time(f"{folder}/{mode}-BM_CleanupBaselineListView-{size}-{r}.json") for r in range(1, rounds + 1))
        print(f"  {size:>6}: page {page:.1f} ms, ListView {anchor:.1f} ms, ratio {page / anchor:.2f}x")
REPORT
