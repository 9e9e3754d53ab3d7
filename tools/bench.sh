#!/usr/bin/env bash
# Builds Velmora Relay and runs its benchmark programs; prints one line per figure with its baseline
# from the same run (medians of the repetitions). Arguments are passed to every program, e.g.
# --benchmark_filter=Json. VELMORA_BENCH_REPETITIONS sets the repetitions (default 5);
# VELMORA_BENCH_OUT keeps the programs' JSON reports in that folder.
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
             f"{len(measured)} compilations have no optimisation flag{example}. Build with "
             "VELMORA_BUILD_TYPE=RelWithDebInfo (or CI) in a new build folder.")
CHECK
out="${VELMORA_BENCH_OUT:-$(mktemp -d)}"
mkdir -p "$out"
[ -n "${VELMORA_BENCH_OUT:-}" ] || trap 'rm -rf "$out"' EXIT
for program in json_benchmark content_state_benchmark claude_transcript_benchmark codex_rollout_benchmark \
               hook_listener_benchmark board_snapshot_benchmark relay_publication_benchmark \
               container_chrome_benchmark shader_renderer_benchmark shader_effects_benchmark storage_measure_benchmark \
               usage_surface_benchmark reset_layout_benchmark daily_budget_bar_benchmark ration_grid_benchmark \
               live_activity_overlay_benchmark relay_refresh_benchmark; do
  echo "running $program" >&2
  QT_QPA_PLATFORM=offscreen "$build/bench/$program" \
    --benchmark_repetitions="${VELMORA_BENCH_REPETITIONS:-5}" --benchmark_report_aggregates_only=true \
    --benchmark_out="$out/$program.json" --benchmark_out_format=json "$@" >/dev/null
done
# The aurora draws only on a hardware scene graph: OpenGL through Mesa on a virtual X display.
if command -v xvfb-run >/dev/null; then
  echo "running aurora_frame_benchmark" >&2
  QT_QPA_PLATFORM=xcb QT_QUICK_BACKEND=rhi QSG_RHI_BACKEND=opengl LIBGL_ALWAYS_SOFTWARE=1 \
    xvfb-run -a -s "-screen 0 1400x1000x24" "$build/bench/aurora_frame_benchmark" \
    --benchmark_repetitions="${VELMORA_BENCH_REPETITIONS:-5}" --benchmark_report_aggregates_only=true \
    --benchmark_out="$out/aurora_frame_benchmark.json" --benchmark_out_format=json "$@" >/dev/null
fi
python3 "$root/tools/bench_report.py" "$out"/*.json
