#!/usr/bin/env bash
# Processor use of Velmora Relay with its window open on an animated atmosphere: for each style in
# $VELMORA_ATMOSPHERE_STYLES (default the custom aurora, the payday aurora and the first lava lamp)
# it runs tools/idle_measure.sh $VELMORA_ATMOSPHERE_RUNS times (default 3) with the onboarded
# window open at $VELMORA_ATMOSPHERE_WINDOW_SIZE (default 960x640) under Xvfb, drawn by Mesa's
# software OpenGL (llvmpipe), and counts the processor time of $VELMORA_IDLE_SECONDS (default 20) s,
# beside the minimal tray program measured in the same run. Prints every run and then, per style,
# the median cores used and the median ratio to the minimal tray program. Each measured start is the
# program's second in its scratch home (VELMORA_IDLE_SECOND_START, unless
# VELMORA_ATMOSPHERE_SECOND_START=0): a user's every start but the first finds the renderer the
# first one probed in its cache and builds its window for it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELMORA_BUILD_DIR:-$root/build}"
styles="${VELMORA_ATMOSPHERE_STYLES:-customAurora auroraPayday lava-lamp-1}"
runs="${VELMORA_ATMOSPHERE_RUNS:-3}"
if [ "${VELMORA_IDLE_NO_BUILD:-0}" != 1 ]; then
  cmake --build "$build" --target velmora-relay minimal_tray_program --parallel "${VELMORA_BUILD_JOBS:-2}" >/dev/null
fi
results="$(mktemp)"
trap 'rm -f "$results"' EXIT
for style in $styles; do
  for run in $(seq "$runs"); do
    output="$(VELMORA_IDLE_NO_BUILD=1 VELMORA_IDLE_WINDOW=open VELMORA_IDLE_ONBOARDED=1 \
      VELMORA_IDLE_ATMOSPHERE="$style" VELMORA_IDLE_WINDOW_SIZE="${VELMORA_ATMOSPHERE_WINDOW_SIZE:-960x640}" \
      VELMORA_IDLE_SECONDS="${VELMORA_IDLE_SECONDS:-20}" VELMORA_IDLE_SETTLE_SECONDS="${VELMORA_IDLE_SETTLE_SECONDS:-10}" \
      VELMORA_IDLE_SYSCALLS=0 VELMORA_IDLE_SECOND_START="${VELMORA_ATMOSPHERE_SECOND_START:-1}" \
      QSG_RHI_BACKEND=opengl bash "$root/tools/idle_measure.sh")"
    line="$(grep -E '^processor: [0-9.]+ cores, the minimal tray program' <<<"$output")"
    relay="$(awk '{ print $2 }' <<<"$line")"
    anchor="$(awk '{ print $8 }' <<<"$line")"
    echo "$style run $run: $relay cores, the minimal tray program $anchor cores"
    echo "$style $relay $anchor" >>"$results"
  done
done
echo "medians of $runs runs:"
for style in $styles; do
  awk -v style="$style" '$1 == style { relay[++n] = $2; ratio[n] = $3 > 0 ? $2 / $3 : -1 }
    function median(a, n,    i, j, t) {
      for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
    END { r = median(ratio, n); printf "  %-14s %.3f cores", style, median(relay, n)
      if (r >= 0) printf ", %.1fx the minimal tray program", r; printf "\n" }' "$results"
done
