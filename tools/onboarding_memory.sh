#!/usr/bin/env bash
# The resident memory (VmRSS) of Velmora Relay after the onboarding of a new user, against the
# minimal Qt Quick tray program of bench/ on the same desktop. The onboarding is the real program
# under Xvfb and openbox with a private session bus and a home without settings, driven through
# every step by the probe-guided clicks of OnboardingSession.* in the app tests
# (tests/app/onboarding_session_test.cpp): a theme and its variant picked, the widget colours, Claude
# Code connected, Get started. The memory is read once the overview shows after the onboarding and
# holds still, then on the overview of the second start of the same home, then the yardstick's. The
# web engine's helper processes are counted apart. For each scene graph backend in
# $VELMORA_ONBOARDING_MEMORY_BACKENDS (default "software opengl", asked of both programs the same
# way), $VELMORA_ONBOARDING_MEMORY_RUNS runs (default 3) go side by side, each on an X server, bus
# and home of its own; the script prints the medians. Uses the build in $VELMORA_BUILD_DIR (default
# build/) and builds what it runs first, unless VELMORA_ONBOARDING_MEMORY_NO_BUILD=1.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELMORA_BUILD_DIR:-$root/build}"
runs="${VELMORA_ONBOARDING_MEMORY_RUNS:-3}"
backends="${VELMORA_ONBOARDING_MEMORY_BACKENDS:-software opengl}"
if [ "${VELMORA_ONBOARDING_MEMORY_NO_BUILD:-0}" != 1 ]; then
  cmake --build "$build" --target app_tests velmora-relay minimal_tray_program --parallel "${VELMORA_BUILD_JOBS:-2}" >/dev/null
fi
out="$(mktemp -d)"
sessions=()
trap 'for session in "${sessions[@]}"; do kill "$session" 2>/dev/null || true; done; rm -rf "$out"' EXIT
for backend in $backends; do
  # The tests ask for the software backend unless told otherwise: the hardware one is named in full.
  case "$backend" in
    software) environment=(QT_QUICK_BACKEND=software) ;;
    opengl) environment=(QT_QUICK_BACKEND=rhi QSG_RHI_BACKEND=opengl) ;;
    *) echo "onboarding_memory.sh: the backends are software and opengl, not $backend" >&2; exit 1 ;;
  esac
  sessions=()
  for run in $(seq "$runs"); do
    env "${environment[@]}" QT_QPA_PLATFORM=offscreen VELMORA_ONBOARDING_SESSION=1 \
      VELMORA_ONBOARDING_MEMORY="$out/$backend-$run" \
      "$build/tests/app/app_tests" --gtest_color=no --gtest_filter='OnboardingSession.*' >"$out/$backend-$run.log" 2>&1 &
    sessions+=($!)
  done
  for run in $(seq "$runs"); do
    wait "${sessions[run - 1]}" || { echo "$backend run $run did not finish the onboarding:" >&2; grep -B2 -A3 Failure "$out/$backend-$run.log" >&2 || tail -20 "$out/$backend-$run.log" >&2; }
  done
done

python3 - "$out" "$runs" "$backends" <<'REPORT'
import statistics, sys
folder, runs, backends = sys.argv[1], int(sys.argv[2]), sys.argv[3].split()
mib = lambda kb: kb / 1024
for backend in backends:
    after, helpers, restarted, anchor, ratios, restart_ratios = [], [], [], [], [], []
    for run in range(1, runs + 1):
        try:
            fields = {l.split()[0]: l.split()[1:] for l in open(f"{folder}/{backend}-{run}") if l.strip()}
        except OSError:
            continue
        if "after" not in fields or "restarted" not in fields or fields.get("anchor", ["missing"])[0] == "missing":
            continue
        a, r, t = int(fields["after"][0]), int(fields["restarted"][0]), int(fields["anchor"][0])
        after.append(a); helpers.append(int(fields["after"][1])); restarted.append(r); anchor.append(t)
        ratios.append(a / t); restart_ratios.append(r / t)
    if not after:
        print(f"== {backend} scene graph: no run finished")
        continue
    med = statistics.median
    print(f"== {backend} scene graph, medians of {len(after)} runs")
    print(f"  memory after the onboarding: {mib(med(after)):.0f} MiB (helpers {mib(med(helpers)):.0f} MiB) "
          f"vs {mib(med(anchor)):.0f} MiB, ratio {med(ratios):.2f}x")
    print(f"  the same home started again, on the overview: {mib(med(restarted)):.0f} MiB, ratio {med(restart_ratios):.2f}x")
REPORT
