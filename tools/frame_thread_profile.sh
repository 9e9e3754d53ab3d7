#!/usr/bin/env bash
# Where an OpenGL frame benchmark's time goes, by thread: runs each benchmark named in the
# arguments (default BM_BoardPageFrame and its anchor BM_BoardAnchorListFrame) alone under perf,
# with tools/bench.sh's OpenGL settings (Xvfb, Mesa's llvmpipe), and prints for each the wall time
# of a frame and the milliseconds per frame spent in llvmpipe's rasteriser thread (split into its
# generated shader code and the driver's own code) and in Qt's render thread. Only the samples of
# the steady part are counted: the 100 ms spans in which the rasteriser thread is at least 80 % as
# busy as in its busiest span, which leaves out the page's build and first frame. VELMORA_PROFILE_BENCHMARKS names another binary
# (e.g. main's, to compare in the same run). Needs perf and xvfb-run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
program="${VELMORA_PROFILE_BENCHMARKS:-${VELMORA_BUILD_DIR:-$root/build}/bench/velmora_benchmarks}"
[ -x "$program" ] || { echo "frame_thread_profile.sh: no benchmark program at $program" >&2; exit 1; }
command -v perf >/dev/null || { echo "frame_thread_profile.sh: perf is not installed" >&2; exit 1; }
benchmarks=("$@")
[ ${#benchmarks[@]} -gt 0 ] || benchmarks=(BM_BoardPageFrame BM_BoardAnchorListFrame)
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for benchmark in "${benchmarks[@]}"; do
  # The program's frames are timed in wall time; 100 of them after its own short probes.
  QT_QPA_PLATFORM=xcb QT_QUICK_BACKEND=rhi QSG_RHI_BACKEND=opengl LIBGL_ALWAYS_SOFTWARE=1 \
    xvfb-run -a -s "-screen 0 1400x1000x24" perf record -q -F 2000 -o "$work/perf.data" -- \
    "$program" --benchmark_filter="^${benchmark}\$" --benchmark_min_time=0.1 >"$work/out.txt" 2>/dev/null
  frame="$(awk -v b="$benchmark" '$1 == b { print $2 }' "$work/out.txt")"
  [ -n "$frame" ] || { echo "frame_thread_profile.sh: $benchmark gave no figure" >&2; exit 1; }
  perf script -i "$work/perf.data" -F comm,time,ip,dso 2>/dev/null |
    awk -v name="$benchmark" -v frame="$frame" -v rate=2000 '
      {
        time = $2; sub(":", "", time); span = int(time * 10)
        if ($1 ~ /^llvmpipe/) { raster[span]++; if ($4 ~ /perf-[0-9]+\.map/) shaders[span]++ }
        else if ($1 == "QSGRenderThread") render[span]++
      }
      END {
        for (span in raster) if (raster[span] > most) most = raster[span]
        for (span in raster) if (raster[span] >= 0.8 * most) { spans++; r += raster[span]; s += shaders[span]; q += render[span] }
        if (!spans) { printf "%s: no steady part found\n", name; exit 1 }
        # A thread busy for the whole span gives rate / 10 samples; its share of a frame follows.
        share = frame / (spans * rate / 10)
        printf "%s: frame %.1f ms; llvmpipe %.1f ms (shaders %.1f, driver %.1f); render thread %.1f ms (%d spans of 100 ms)\n",
          name, frame, r * share, s * share, (r - s) * share, q * share, spans
      }'
done
