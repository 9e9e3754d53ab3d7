#!/usr/bin/env bash
# Measures the resident memory (VmRSS) and the start-up of Velmora Relay against the minimal Qt
# Quick tray program of bench/ (a tray item and one Qt Quick window), in one run on one private
# desktop (Xvfb, a session bus and a tray host, as tools/idle_measure.sh sets it up) and in a
# scratch home that has finished the appearance onboarding, so the window opens on the overview with
# the default atmosphere. For each scene graph backend, Qt Quick's software one and OpenGL (asked of
# both programs the same way: QT_QUICK_BACKEND=software, or QSG_RHI_BACKEND=opengl), each program is
# started, timed until its window is visible, left $VELMORA_MEMORY_SETTLE s (default 20) for its
# start-up work, measured with the window open, its window closed the way a window manager closes
# it, and measured again after $VELMORA_MEMORY_CLOSED s (default 10). This is repeated
# $VELMORA_MEMORY_RUNS times (default 3), the two programs taking turns; the script prints every
# reading and the medians of the ratios. Uses the build in $VELMORA_BUILD_DIR (default build/) and
# builds the two programs first, unless VELMORA_MEMORY_NO_BUILD=1. With VELMORA_MEMORY_BREAKDOWN=1 it
# also prints where the resident memory lies, as medians over the runs of each reading: the heap
# (glibc's main arena), anonymous mappings (other arenas, large blocks, thread stacks, JIT code),
# the script heap, the program's own file, the OpenGL driver (Mesa and LLVM), Qt's libraries and
# the rest, from /proc/<pid>/smaps. VELMORA_MEMORY_RELAY names another build of the program to
# measure (a copy of an older one placed beside the program, so that it finds its companions), for
# rounds that alternate two builds. VELMORA_MEMORY_SECOND_START=1 starts each program once in its
# scratch home before the measured start and stops it after the settle time: the measured start
# finds what a first start keeps in the cache (the renderer it probed), as a user's later starts do.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELMORA_BUILD_DIR:-$root/build}"
settle="${VELMORA_MEMORY_SETTLE:-20}"
closed_wait="${VELMORA_MEMORY_CLOSED:-10}"
runs="${VELMORA_MEMORY_RUNS:-3}"
backends="${VELMORA_MEMORY_BACKENDS:-software opengl}"
source "$root/tools/measure_desktop.sh"
measure_require memory_measure.sh Xvfb dbus-daemon status-notifier-watcher gtk-sni-tray-standalone xdotool python3
if [ "${VELMORA_MEMORY_NO_BUILD:-0}" != 1 ]; then
  cmake --build "$build" --target velmora-relay minimal_tray_program --parallel "${VELMORA_BUILD_JOBS:-2}" >/dev/null
fi
relay="${VELMORA_MEMORY_RELAY:-$build/VelmoraRelay/app/velmora-relay}"
tray="$build/bench/minimal_tray_program"

measure_onboarded=1
start_desktop
readings="$scratch/readings"
breakdown="$scratch/breakdown"
: >"$readings"
: >"$breakdown"

# resident_groups <pid> <program> <prefix>: with VELMORA_MEMORY_BREAKDOWN=1, one line
# "<prefix> <group> <kB>" a group of mappings into $breakdown.
resident_groups() {
  [ "${VELMORA_MEMORY_BREAKDOWN:-0}" = 1 ] || return 0
  python3 - "$1" "$2" "$3" >>"$breakdown" <<'GROUPS'
import collections, os, re, sys
pid, program, prefix = sys.argv[1:4]
program = os.path.realpath(program)
def group(name):
    if name == "[heap]": return "heap"
    if name in ("", "[stack]") or name.startswith("[anon"): return "anonymous"
    if "JSGCHeap" in name: return "script-heap"
    if name == program: return "program-file"
    base = os.path.basename(name)
    if base.startswith("libLLVM"): return "llvm"
    if "/dri/" in name or base.startswith(("libGL", "libEGL", "libgbm", "libglapi", "libdrm")): return "opengl-driver"
    if base.startswith("libQt6"): return "qt-libraries"
    return "other"
groups = collections.Counter()
name = ""
for line in open(f"/proc/{pid}/smaps"):
    head = re.match(r"^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \d+\s*(.*)$", line)
    if head:
        name = head.group(1).strip()
    elif line.startswith("Rss:"):
        groups[group(name)] += int(line.split()[1])
for key, kb in groups.items():
    print(prefix, key, kb)
GROUPS
}

# measure <backend> <run> <label> <program>: one reading line
# "<backend> <run> <label> <start-up ms> <open kB> <closed kB>".
measure() {
  local backend="$1" run="$2" label="$3" program="$4"
  local -a environment
  backend_environment memory_measure.sh "$backend"
  # The scratch home starts each program afresh: no cache or state of an earlier run.
  rm -rf "$HOME" && mkdir -p "$HOME" && write_defaults
  if [ "${VELMORA_MEMORY_SECOND_START:-0}" = 1 ]; then
    start_program "$label-$backend-$run-first" "${environment[@]}" "$program"
    sleep "$settle"
    stop_program
    if [ "$label" = velmora-relay ] && [ ! -f "$HOME/.cache/Velmora/OpenGLRenderer.json" ]; then
      echo "$label ($backend, run $run): the first start kept no renderer memo" >&2
    fi
  fi
  local started ended
  started="$(date +%s%N)"
  start_program "$label-$backend-$run" "${environment[@]}" "$program"
  ended="$(date +%s%N)"
  sleep "$settle"
  local open closed
  open="$(resident_kb "$program_pid")"
  resident_groups "$program_pid" "$program" "$backend $run $label open"
  close_program_windows "$label"
  sleep "$closed_wait"
  closed="$(resident_kb "$program_pid")"
  resident_groups "$program_pid" "$program" "$backend $run $label closed"
  stop_program
  echo "$backend $run $label $(((ended - started) / 1000000)) $open $closed" | tee -a "$readings"
}

echo "backend run program start-up-ms open-kB closed-kB"
for backend in $backends; do
  for run in $(seq "$runs"); do
    measure "$backend" "$run" velmora-relay "$relay"
    measure "$backend" "$run" minimal-tray-program "$tray"
  done
done

python3 - "$readings" "$breakdown" <<'REPORT'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1]) if line.strip()]
by = {}
for backend, run, label, startup, opened, closed in rows:
    by.setdefault((backend, run), {})[label] = (int(startup), int(opened), int(closed))
for backend in dict.fromkeys(r[0] for r in rows):
    runs = [v for (b, _), v in by.items() if b == backend and len(v) == 2]
    def median(index, ratio):
        values = [(v["velmora-relay"][index] / v["minimal-tray-program"][index]) if ratio
                  else v["velmora-relay"][index] for v in runs]
        return statistics.median(values)
    def tray(index):
        return statistics.median(v["minimal-tray-program"][index] for v in runs)
    print(f"== {backend} scene graph, medians of {len(runs)} runs")
    print(f"  memory, window closed: {median(2, False) / 1024:.0f} MiB vs {tray(2) / 1024:.0f} MiB, ratio {median(2, True):.2f}x")
    print(f"  memory, window open on the overview: {median(1, False) / 1024:.0f} MiB vs {tray(1) / 1024:.0f} MiB, ratio {median(1, True):.2f}x")
    print(f"  start-up to a visible window: {median(0, False):.0f} ms vs {tray(0):.0f} ms, ratio {median(0, True):.2f}x")
groups = {}
for line in open(sys.argv[2]):
    backend, run, label, reading, key, kb = line.split()
    groups.setdefault((backend, reading, key), {}).setdefault(label, []).append(int(kb))
if groups:
    print("== where the resident memory lies, MiB (medians over the runs): velmora-relay / minimal-tray-program")
    for (backend, reading, key), by_label in sorted(groups.items()):
        def mib(label):
            values = by_label.get(label)
            return f"{statistics.median(values) / 1024:6.1f}" if values else "     -"
        print(f"  {backend:8} {reading:6} {key:14} {mib('velmora-relay')} / {mib('minimal-tray-program')}")
REPORT
