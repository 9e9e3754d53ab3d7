#!/usr/bin/env bash
# Measures the start-up of Velmora Relay to a visible window against the minimal Qt Quick tray
# program of bench/, in one run on one private desktop (Xvfb, a session bus and a tray host, as
# tools/measure_desktop.sh sets it up) and in a scratch home that has finished the appearance
# onboarding, so the window opens on the overview. Each start is launched by a small X client that
# listens for the maps of top-level windows before the program exists, so nothing is polled: at
# the first map of a window of the program's own (its _NET_WM_PID) it reads the main thread's
# processor time (/proc/<pid>/task/<pid>/schedstat), the whole process's, and the wall time since
# the launch; then the same at the first frame drawn into that window (the first damage the X
# server's damage extension reports for it, watched from the window's creation), and ends the
# program. Every start begins in a fresh home (no cache or state of an
# earlier run). For each scene graph backend in $VELMORA_STARTUP_BACKENDS (default "software
# opengl", asked of every program the same way: QT_QUICK_BACKEND=software, or
# QSG_RHI_BACKEND=opengl) the programs take turns for $VELMORA_STARTUP_ROUNDS rounds (default 8):
# the tray program, the program of the build, and, when VELMORA_STARTUP_BASELINE names another
# build of the program (a copy placed beside the program, so that it finds its companions), that
# one too, its place in the turn swapped every round. It prints every reading and, per backend, the
# medians of each program against the tray program of the same round, and the paired ratio of the
# program to the baseline. Uses the build in $VELMORA_BUILD_DIR (default build/) and builds the two
# programs first, unless VELMORA_STARTUP_NO_BUILD=1.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELMORA_BUILD_DIR:-$root/build}"
rounds="${VELMORA_STARTUP_ROUNDS:-8}"
backends="${VELMORA_STARTUP_BACKENDS:-software opengl}"
baseline="${VELMORA_STARTUP_BASELINE:-}"
source "$root/tools/measure_desktop.sh"
measure_require startup_measure.sh Xvfb dbus-daemon status-notifier-watcher gtk-sni-tray-standalone python3
if [ "${VELMORA_STARTUP_NO_BUILD:-0}" != 1 ]; then
  cmake --build "$build" --target velmora-relay minimal_tray_program --parallel "${VELMORA_BUILD_JOBS:-2}" >/dev/null
fi
relay="$build/VelmoraRelay/app/velmora-relay"
tray="$build/bench/minimal_tray_program"
if [ -n "$baseline" ] && [ ! -x "$baseline" ]; then
  echo "startup_measure.sh: VELMORA_STARTUP_BASELINE names no program: $baseline" >&2
  exit 1
fi

measure_onboarded=1
start_desktop
readings="$scratch/readings"
: >"$readings"

# time_start <backend> <round> <label> <program>: one start, one reading line in $readings:
# "<backend> <round> <label> <main-thread ms> <process ms> <wall ms>" at the first map, then the
# same three at the first frame drawn into that window.
time_start() {
  local backend="$1" round="$2" label="$3" program="$4"
  local -a environment
  backend_environment startup_measure.sh "$backend"
  rm -rf "$HOME" && mkdir -p "$HOME" && write_defaults
  local reading
  reading="$(python3 - "$scratch/$label-$backend-$round.log" "${environment[@]}" "$program" <<'PROBE'
import ctypes, os, signal, subprocess, sys, time
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x.XPending.argtypes = [ctypes.c_void_p]
x.XConnectionNumber.argtypes = [ctypes.c_void_p]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long,
                                 ctypes.c_long, ctypes.c_int, ctypes.c_ulong,
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_void_p)]
x.XFree.argtypes = [ctypes.c_void_p]
x.XNextRequest.restype = ctypes.c_ulong
x.XNextRequest.argtypes = [ctypes.c_void_p]

class MapEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong), ("window", ctypes.c_ulong),
                ("override_redirect", ctypes.c_int)]

class Event(ctypes.Union):
    _fields_ = [("map", MapEvent), ("pad", ctypes.c_long * 24)]

display = x.XOpenDisplay(None)
if not display:
    sys.exit("no X display")
x.XSelectInput(display, x.XDefaultRootWindow(display), 1 << 19)  # SubstructureNotifyMask
x.XSync(display, 0)
pid_atom = x.XInternAtom(display, b"_NET_WM_PID", 0)

def window_pid(window):
    kind, fmt, count, after, data = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
    if x.XGetWindowProperty(display, window, pid_atom, 0, 1, 0, 6, ctypes.byref(kind), ctypes.byref(fmt),
                            ctypes.byref(count), ctypes.byref(after), ctypes.byref(data)) != 0:
        return None
    pid = ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[0] if data and count.value else None
    if data:
        x.XFree(data)
    return pid

# The first frame: the first drawing into the program's window after its map, which the X
# server's damage extension reports. Each top-level window is watched from its creation, before
# anything can be drawn into it; a window gone meanwhile makes an error that is not fatal. What the
# server itself paints when it maps a window (its background) is cleared at the map.
damage = ctypes.CDLL("libXdamage.so.1")
damage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
damage.XDamageCreate.restype = ctypes.c_ulong
damage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
damage.XDamageSubtract.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
damage_event, damage_error = ctypes.c_int(), ctypes.c_int()
if not damage.XDamageQueryExtension(display, ctypes.byref(damage_event), ctypes.byref(damage_error)):
    sys.exit("the X server has no damage extension")
ErrorHandler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
ignore_errors = ErrorHandler(lambda display, error: 0)
x.XSetErrorHandler.argtypes = [ErrorHandler]
x.XSetErrorHandler(ignore_errors)

def times():
    with open(f"/proc/{child.pid}/task/{child.pid}/schedstat") as f:
        main_thread = int(f.read().split()[0])
    with open(f"/proc/{child.pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    process = (int(fields[11]) + int(fields[12])) * 1e9 / ticks
    return main_thread / 1e6, process / 1e6

log = open(sys.argv[1], "w")
started = time.monotonic_ns()
child = subprocess.Popen(sys.argv[2:], stdout=log, stderr=subprocess.STDOUT)
ticks = os.sysconf("SC_CLK_TCK")
event = Event()
reading = None
frame = None
shown = None
damages = {}
cleared = 0
deadline = time.monotonic() + 120
while frame is None and time.monotonic() < deadline:
    if child.poll() is not None:
        sys.exit(f"the program exited before showing a window (see {sys.argv[1]})")
    if not x.XPending(display):
        import select
        select.select([x.XConnectionNumber(display)], [], [], 0.5)
        continue
    x.XNextEvent(display, ctypes.byref(event))
    if event.map.type == 16:  # CreateNotify
        damages[event.map.window] = damage.XDamageCreate(display, event.map.window, 3)  # XDamageReportNonEmpty
        continue
    # A damage the server reported before the map's was cleared is the background it painted.
    if (event.map.type == damage_event.value and shown is not None and event.map.event == shown
            and event.map.serial >= cleared):  # XDamageNotify
        wall = time.monotonic_ns() - started
        frame = (*times(), wall / 1e6)
        continue
    if reading is not None or event.map.type != 19 or event.map.override_redirect:  # MapNotify
        continue
    # Read first, then ask whose window it is: the question takes a round trip.
    wall = time.monotonic_ns() - started
    main_thread, process = times()
    if window_pid(event.map.window) == child.pid:
        reading = (main_thread, process, wall / 1e6)
        shown = event.map.window
        cleared = x.XNextRequest(display)
        damage.XDamageSubtract(display, damages[shown], 0, 0)
child.send_signal(signal.SIGTERM)
try:
    child.wait(20)
except subprocess.TimeoutExpired:
    child.kill()
    child.wait()
if reading is None:
    sys.exit(f"the program showed no window (see {sys.argv[1]})")
if frame is None:
    sys.exit(f"the program drew nothing into its window (see {sys.argv[1]})")
print(f"{reading[0]:.1f} {reading[1]:.0f} {reading[2]:.1f} {frame[0]:.1f} {frame[1]:.0f} {frame[2]:.1f}")
PROBE
)"
  echo "$backend $round $label $reading" | tee -a "$readings"
}

echo "backend round program main-thread-ms process-ms wall-ms frame-main-thread-ms frame-process-ms frame-wall-ms"
for backend in $backends; do
  for round in $(seq "$rounds"); do
    time_start "$backend" "$round" minimal-tray-program "$tray"
    if [ -z "$baseline" ]; then
      time_start "$backend" "$round" velmora-relay "$relay"
    elif [ $((round % 2)) = 1 ]; then
      time_start "$backend" "$round" velmora-relay "$relay"
      time_start "$backend" "$round" baseline "$baseline"
    else
      time_start "$backend" "$round" baseline "$baseline"
      time_start "$backend" "$round" velmora-relay "$relay"
    fi
  done
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$readings" <<'REPORT'
import statistics, sys
by = {}
for line in open(sys.argv[1]):
    backend, round_, label, *values = line.split()
    by.setdefault(backend, {}).setdefault(round_, {})[label] = tuple(float(v) for v in values)
for backend, rounds in by.items():
    rounds = list(rounds.values())
    print(f"== {backend} scene graph, {len(rounds)} rounds (medians)")
    for index, what in ((0, "main thread's processor time"), (1, "process's processor time"), (2, "wall time"),
                        (3, "to the first frame, main thread's processor time"),
                        (4, "to the first frame, process's processor time"), (5, "to the first frame, wall time")):
        tray = statistics.median(r["minimal-tray-program"][index] for r in rounds)
        line = f"  {what}: tray {tray:.0f} ms"
        for label in ("velmora-relay", "baseline"):
            if all(label in r for r in rounds):
                value = statistics.median(r[label][index] for r in rounds)
                ratio = statistics.median(r[label][index] / r["minimal-tray-program"][index] for r in rounds)
                line += f"; {label} {value:.0f} ms, {ratio:.2f}x the tray"
        if all("baseline" in r for r in rounds):
            paired = statistics.median(r["velmora-relay"][index] / r["baseline"][index] for r in rounds)
            line += f"; velmora-relay / baseline x{paired:.3f} paired"
        print(line)
REPORT
