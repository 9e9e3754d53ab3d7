#!/usr/bin/env bash
# Builds Velmora Relay and runs its benchmark program; prints one line per figure with its baseline
# from the same run (medians of the repetitions). Arguments are passed to the program, e.g.
# --benchmark_filter=Json. VELMORA_BENCH_REPETITIONS sets the repetitions (default 5);
# VELMORA_BENCH_OUT keeps the program's JSON reports in that folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELMORA_BUILD_DIR:-$root/build}"
bash "$root/tools/build.sh"
# Figures from an unoptimised build say nothing: every compilation of the libraries and benchmarks
# must be optimised (its last -O flag one of -O1, -O2, -O3, -Os, -Oz or -Ofast). The tests' own
# objects (below the build's tests/ folder) compile without optimisation and are not measured.
python3 - "$build/compile_commands.json" <<'CHECK'
import json, os, shlex, sys
path = sys.argv[1]
try:
    with open(path) as f:
        entries = json.load(f)
except (OSError, ValueError) as error:
    sys.exit(f"bench.sh: cannot read {path} ({error}); benchmarks need a configured build")
def object_of(arguments):
    for index, argument in enumerate(arguments[:-1]):
        if argument == "-o":
            return arguments[index + 1]
    return ""
measured = []
unoptimised = []
for entry in entries:
    arguments = entry.get("arguments") or shlex.split(entry.get("command", ""))
    if object_of(arguments).startswith("tests/"):
        continue
    measured.append(entry)
    levels = [a for a in arguments if a.startswith("-O")]
    if not levels or levels[-1] not in ("-O1", "-O2", "-O3", "-Os", "-Oz", "-Ofast"):
        unoptimised.append(entry.get("file", "?"))
if not measured or unoptimised:
    example = f", e.g. {unoptimised[0]}" if unoptimised else ""
    sys.exit(f"bench.sh: refusing to measure {os.path.dirname(path)}: {len(unoptimised)} of "
             f"{len(measured)} compilations are not optimised (no -O flag, -O0 or -Og){example}. Build with "
             "VELMORA_BUILD_TYPE=RelWithDebInfo in a new build folder (or CI configured with "
             "-DVELMORA_CI_LIBRARY_OPTIMISATION= , whose libraries then keep -O1).")
CHECK
out="${VELMORA_BENCH_OUT:-$(mktemp -d)}"
mkdir -p "$out"
rm -f "$out/1-offscreen.json" "$out/2-opengl.json"
[ -n "${VELMORA_BENCH_OUT:-}" ] || trap 'rm -rf "$out"' EXIT
program="$build/bench/velmora_benchmarks"
repetitions=(--benchmark_repetitions="${VELMORA_BENCH_REPETITIONS:-5}" --benchmark_report_aggregates_only=true)
# The aurora draws only on a hardware scene graph, and the board and overview pages' frames are measured on the
# one the desktop uses: OpenGL through Mesa on a virtual X display. Every other benchmark runs on
# the offscreen platform. A filter among the arguments comes after ours and replaces it; an aurora
# benchmark it selects fails on the offscreen platform, and its figure from the virtual display,
# read later, takes the place of that failure.
opengl='BM_AuroraFrame|BM_PlainRectangleFrame|BM_BoardPageFrame|BM_BoardAnchorListFrame|BM_OverviewPageFrame18|BM_OverviewAnchorListFrame'
echo "running the benchmarks on the offscreen platform" >&2
QT_QPA_PLATFORM=offscreen "$program" --benchmark_filter="-$opengl" "${repetitions[@]}" \
  --benchmark_out="$out/1-offscreen.json" --benchmark_out_format=json "$@" >/dev/null
selected="$(QT_QPA_PLATFORM=offscreen "$program" --benchmark_filter="$opengl" "$@" --benchmark_list_tests 2>/dev/null |
  grep -E "^($opengl)" | paste -sd '|' || true)"
if [ -n "$selected" ] && command -v xvfb-run >/dev/null; then
  echo "running the OpenGL frame benchmarks" >&2
  QT_QPA_PLATFORM=xcb QT_QUICK_BACKEND=rhi QSG_RHI_BACKEND=opengl LIBGL_ALWAYS_SOFTWARE=1 \
    xvfb-run -a -s "-screen 0 1400x1000x24" "$program" "${repetitions[@]}" "$@" --benchmark_filter="^($selected)\$" \
    --benchmark_out="$out/2-opengl.json" --benchmark_out_format=json >/dev/null
fi
reports=("$out/1-offscreen.json")
[ -f "$out/2-opengl.json" ] && reports+=("$out/2-opengl.json")
python3 "$root/tools/bench_report.py" "${reports[@]}"
