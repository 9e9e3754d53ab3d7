#!/usr/bin/env bash
# The resident memory (VmRSS) of Velmora Relay on a tour of every page of its main window, and
# what each page leaves behind once the window is back on the overview. The tour is the real
# program under Xvfb and openbox with a private session bus and an onboarded home, driven by the
# probe-guided clicks of PageTourMemory.* in the app tests (tests/app/page_tour_memory_session_test.cpp):
# every page opened in turn, read once its memory holds still, then the overview again, the whole
# tour twice; then the minimal Qt Quick tray program of bench/ on the same desktop, the yardstick.
# $VELMORA_PAGE_TOUR_RUNS runs (default 3), side by side; the script prints, per page, the
# medians of: the memory on the page, what it added and kept after the first visit once the window
# is back on the overview, and the same after the second visit; then the overview at the start and
# after both tours against the yardstick. The web engine's helper processes are counted apart.
# The scene graph backend goes to both programs through QT_QUICK_BACKEND / QSG_RHI_BACKEND when
# set. Uses the build in $VELMORA_BUILD_DIR (default build/) and builds what it runs first, unless
# VELMORA_PAGE_TOUR_NO_BUILD=1.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELMORA_BUILD_DIR:-$root/build}"
runs="${VELMORA_PAGE_TOUR_RUNS:-3}"
if [ "${VELMORA_PAGE_TOUR_NO_BUILD:-0}" != 1 ]; then
  cmake --build "$build" --target app_tests velmora-relay minimal_tray_program --parallel "${VELMORA_BUILD_JOBS:-2}" >/dev/null
fi
out="$(mktemp -d)"
tours=()
trap 'for tour in "${tours[@]}"; do kill "$tour" 2>/dev/null || true; done; rm -rf "$out"' EXIT
# The runs go side by side, each on an X server, bus and home of its own: one program's memory does
# not depend on another's.
for run in $(seq "$runs"); do
  QT_QPA_PLATFORM=offscreen VELMORA_PAGE_TOUR_MEMORY="$out/run-$run" \
    "$build/tests/app/app_tests" --gtest_color=no --gtest_filter='PageTourMemory.*' >"$out/run-$run.log" 2>&1 &
  tours+=($!)
done
for run in $(seq "$runs"); do
  wait "${tours[run - 1]}" || { echo "run $run did not finish its tour:" >&2; grep -B2 -A3 Failure "$out/run-$run.log" >&2 || tail -20 "$out/run-$run.log" >&2; }
done

python3 - "$out" "$runs" <<'REPORT'
import statistics, sys
folder, runs = sys.argv[1], int(sys.argv[2])
mib = lambda kb: kb / 1024
pages, order, start, end, anchor, unreachable = {}, [], [], [], [], set()
for run in range(1, runs + 1):
    try:
        lines = [l.split() for l in open(f"{folder}/run-{run}") if l.strip()]
    except OSError:
        continue
    for fields in lines:
        if fields[0] == "anchor":
            if fields[1] != "missing":
                anchor.append(int(fields[1]))
        elif fields[1] == "overview":
            (start if fields[0] == "0" else end).append((int(fields[2]), int(fields[3])))
        elif fields[2] == "unreachable":
            unreachable.add(fields[1])
        else:
            round_, name = int(fields[0]), fields[1]
            before, on, after, helpers_on, helpers_after, anon, file = map(int, fields[2:9])
            if name not in order:
                order.append(name)
            pages.setdefault((name, round_), []).append((before, on, after, helpers_on, helpers_after, anon, file))
med = lambda values: statistics.median(values) if values else float("nan")
print(f"{'page':<16}{'on MiB':>9}{'+on':>8}{'kept 1st':>10}{'kept 2nd':>10}{'helpers on/after MiB':>22}{'after: anon/file MiB':>22}")
for name in order:
    first, second = pages.get((name, 1), []), pages.get((name, 2), [])
    on = med([mib(r[1]) for r in first])
    added = med([mib(r[1] - r[0]) for r in first])
    kept1 = med([mib(r[2] - r[0]) for r in first])
    kept2 = med([mib(r[2] - r[0]) for r in second])
    helpers = f"{med([mib(r[3]) for r in first]):.0f}/{med([mib(r[4]) for r in first]):.0f}"
    parts = f"{med([mib(r[5]) for r in first]):.0f}/{med([mib(r[6]) for r in first]):.0f}"
    print(f"{name:<16}{on:>9.0f}{added:>+8.1f}{kept1:>+10.1f}{kept2:>+10.1f}{helpers:>22}{parts:>22}")
for name in sorted(unreachable):
    print(f"{name:<16} not reached in every run")
if start and end:
    s, e = med([mib(v[0]) for v in start]), med([mib(v[0]) for v in end])
    print(f"overview at the start {s:.0f} MiB, after both tours {e:.0f} MiB: the tours keep {e - s:+.1f} MiB "
          f"(helpers {med([mib(v[1]) for v in start]):.0f} -> {med([mib(v[1]) for v in end]):.0f} MiB)")
    if anchor:
        a = med([mib(v) for v in anchor])
        print(f"minimal tray program {a:.0f} MiB: overview at the start {s / a:.2f}x, after both tours {e / a:.2f}x")
print(f"medians of {len(start)} runs; 'kept' is the memory on the overview after leaving the page less the memory "
      f"on the overview before opening it, at the first and the second visit")
REPORT
