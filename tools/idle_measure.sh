#!/usr/bin/env bash
# Measures Velmora Relay at rest: the program runs in a private X display (Xvfb) with a session bus
# and a tray host, in a scratch home with no agent connected; its window is closed the way a window
# manager closes it, and then for $VELMORA_IDLE_SECONDS (default 120) s the script counts the
# wake-ups of every thread (voluntary and involuntary context switches from /proc), for as long
# again the system calls under strace -f -c, and then reads the resident memory. The same is done for the minimal Qt
# Quick tray program of bench/ (a tray item and one Qt Quick window), the yardstick of the memory.
# Uses the build in $VELMORA_BUILD_DIR (default build/) and builds the two programs first, unless
# VELMORA_IDLE_NO_BUILD=1 (the programs of that folder are measured as they are). With
# VELMORA_IDLE_ONBOARDED=1 the scratch home has finished the appearance onboarding, so the window
# opens on the overview instead of the onboarding. VELMORA_IDLE_MAPPINGS=N lists the N mappings that
# hold the most resident memory at the end (by file, anonymous ones and the heap on their own).
# With VELMORA_IDLE_WINDOW=open the window stays open instead (nothing changes in it): the script
# then also reports the wake-ups of the main thread alone, per second, and for a few seconds
# traces that thread's waits (poll and ppoll) to show the timeouts it sleeps with, which name the
# timers that wake it. VELMORA_IDLE_ATMOSPHERE=off stores the atmosphere switched off (a still
# backdrop: nothing on the page should move); VELMORA_IDLE_ATMOSPHERE=<style> stores that style.
# VELMORA_IDLE_BACKEND=software asks both programs for Qt Quick's software scene graph.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELMORA_BUILD_DIR:-$root/build}"
seconds="${VELMORA_IDLE_SECONDS:-120}"
window_mode="${VELMORA_IDLE_WINDOW:-closed}"
case "$window_mode" in closed | open) ;; *) echo "idle_measure.sh: VELMORA_IDLE_WINDOW is open or closed" >&2; exit 1 ;; esac
atmosphere="${VELMORA_IDLE_ATMOSPHERE:-}"
for tool in Xvfb dbus-daemon status-notifier-watcher gtk-sni-tray-standalone xdotool strace python3; do
  command -v "$tool" >/dev/null || { echo "idle_measure.sh: $tool is not installed (tools/setup.sh installs it)" >&2; exit 1; }
done
if [ "${VELMORA_IDLE_NO_BUILD:-0}" != 1 ]; then
  cmake --build "$build" --target velmora-relay minimal_tray_program --parallel "${VELMORA_BUILD_JOBS:-2}" >/dev/null
fi

scratch="$(mktemp -d)"
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  # What the bus started on demand runs in the scratch home: found by its environment.
  for environ in /proc/[0-9]*/environ; do
    if grep -qz "^HOME=$scratch/home\$" "$environ" 2>/dev/null; then
      pid="${environ#/proc/}"
      kill "${pid%/environ}" 2>/dev/null || true
    fi
  done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# The display and the bus announce themselves on standard output.
Xvfb -displayfd 3 -screen 0 1280x800x24 -noreset -nolisten tcp 3>"$scratch/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$scratch/display")"
# Everything the bus starts on demand (the Secret Service) runs in the scratch home too.
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_DATA_HOME="$scratch/home/.local/share"
export XDG_CACHE_HOME="$scratch/home/.cache" XDG_STATE_HOME="$scratch/home/.local/state"
export XDG_RUNTIME_DIR="$scratch/runtime" QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1 LANG=C.UTF-8
# The web engine (the onboarding's theme previews) ends the program when it runs as root with its
# sandbox on.
if [ "$(id -u)" = 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
if [ -n "${VELMORA_IDLE_BACKEND:-}" ]; then export QT_QUICK_BACKEND="$VELMORA_IDLE_BACKEND"; fi
if [ "${VELMORA_IDLE_ONBOARDED:-0}" = 1 ] || [ -n "$atmosphere" ]; then
  mkdir -p "$XDG_CONFIG_HOME/velmora"
  python3 - "$XDG_CONFIG_HOME/velmora/defaults.json" "${VELMORA_IDLE_ONBOARDED:-0}" "$atmosphere" <<'DEFAULTS'
import json, sys
path, onboarded, atmosphere = sys.argv[1:4]
defaults = {}
if onboarded == "1":
    defaults["appearanceOnboarding.v1"] = "complete"
if atmosphere == "off":
    defaults["auroraEnabled"] = False
elif atmosphere:
    defaults["atmosphereStyle"] = atmosphere
with open(path, "w") as f:
    json.dump(defaults, f)
DEFAULTS
fi
dbus-daemon --session --nofork --print-address=3 3>"$scratch/bus" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$scratch/bus" ] && break; sleep 0.1; done
export DBUS_SESSION_BUS_ADDRESS="$(head -1 "$scratch/bus")"
status-notifier-watcher >/dev/null 2>&1 &
pids+=($!)
sleep 1
gtk-sni-tray-standalone --top --size 40 >/dev/null 2>&1 &
pids+=($!)
sleep 2

# Sends WM_DELETE_WINDOW to a window, as a window manager does when the user closes it.
close_window() {
  python3 - "$1" <<'CLOSE'
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]

class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

class Event(ctypes.Union):
    _fields_ = [("message", ClientMessage), ("pad", ctypes.c_long * 24)]

display = x.XOpenDisplay(None)
if not display:
    sys.exit("no X display")
event = Event()
event.message.type = 33  # ClientMessage
event.message.window = int(sys.argv[1])
event.message.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.message.format = 32
event.message.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
event.message.data[1] = 0  # CurrentTime
if not x.XSendEvent(display, int(sys.argv[1]), 0, 0, ctypes.byref(event)):
    sys.exit("the close request was not sent")
x.XFlush(display)
x.XCloseDisplay(display)
CLOSE
}

# The visible top-level windows of a process.
windows_of() {
  xdotool search --onlyvisible --pid "$1" 2>/dev/null || true
}

# Voluntary plus involuntary context switches of every thread of a process, one line per thread
# ("<thread id> <name>", the count); the report sums them per name.
switches() {
  for task in /proc/"$1"/task/*; do
    [ -r "$task/status" ] || continue
    # Keyed by thread id: a thread's counters only grow, while threads of one name come and go
    # (one that ended between the two readings would count as negative wake-ups).
    name="$(cat "$task/comm" 2>/dev/null || echo '?')"
    awk -v key="${task##*/} $name" '/^(voluntary|nonvoluntary)_ctxt_switches/ { n += $2 } END { print key "\t" n }' "$task/status"
  done | sort
}

resident_kb() { awk '/^VmRSS/ { print $2 }' /proc/"$1"/status; }

# measure <label> <program> [arguments...]
measure() {
  local label="$1"
  shift
  "$@" >"$scratch/$label.log" 2>&1 &
  local pid=$!
  pids+=("$pid")
  local shown=""
  for _ in $(seq 600); do
    shown="$(windows_of "$pid")"
    [ -n "$shown" ] && break
    kill -0 "$pid" 2>/dev/null || { echo "$label exited before showing a window:" >&2; cat "$scratch/$label.log" >&2; exit 1; }
    sleep 0.1
  done
  [ -n "$shown" ] || { echo "$label showed no window" >&2; exit 1; }
  # Start-up work (first scans, connection attempts) settles before the window closes.
  sleep 20
  if [ "$window_mode" = closed ]; then
    for window in $shown; do close_window "$window"; done
    for _ in $(seq 100); do [ -z "$(windows_of "$pid")" ] && break; sleep 0.1; done
    [ -z "$(windows_of "$pid")" ] || { echo "$label kept its window open" >&2; exit 1; }
    kill -0 "$pid" 2>/dev/null || { echo "$label quit when its window closed" >&2; exit 1; }
  fi
  sleep 10
  if [ "$window_mode" = open ]; then
    # The main thread's id is the process id; its waits show the timeouts it sleeps with.
    timeout --signal=INT "${VELMORA_IDLE_TRACE_SECONDS:-5}" strace -e trace=poll,ppoll -T -p "$pid" \
      -o "$scratch/$label.polls" 2>/dev/null || true
    sleep 2
  fi
  # The wake-ups are counted without a tracer (its stops would count as switches), the system
  # calls in a second window of the same length.
  switches "$pid" >"$scratch/$label.before"
  sleep "$seconds"
  switches "$pid" >"$scratch/$label.after"
  timeout --signal=INT "$seconds" strace -f -c -p "$pid" -o "$scratch/$label.strace" 2>/dev/null || true
  local rss
  rss="$(resident_kb "$pid")"
  echo "== $label: twice $seconds s with the window $window_mode${atmosphere:+, atmosphere $atmosphere}${QT_QUICK_BACKEND:+, $QT_QUICK_BACKEND scene graph}"
  if [ "$window_mode" = open ]; then
    join -t $'\t' -a 2 -e 0 -o 0,1.2,2.2 "$scratch/$label.before" "$scratch/$label.after" |
      awk -F'\t' -v main="$pid" -v s="$seconds" '{ split($1, key, " ") } key[1] == main {
        printf "main thread: %d wake-ups in %d s, %.2f a second\n", $3 - $2, s, ($3 - $2) / s }'
    echo "main thread's waits in ${VELMORA_IDLE_TRACE_SECONDS:-5} s (timeout in ms: count):"
    # "poll([...], n, 16) = 0 (Timeout) <0.016>": the third argument is the timeout.
    # ppoll gives {tv_sec=.., tv_nsec=..} or NULL (no timeout), which reads as -1.
    { grep -oE '^p?poll\(.*\], [0-9]+, (-?[0-9]+|NULL|\{tv_sec=[0-9]+, tv_nsec=[0-9]+\})' "$scratch/$label.polls" || true; } |
      sed -E 's/\{tv_sec=([0-9]+), tv_nsec=([0-9]+)\}/\1:\2/; s/.*, //; s/^NULL$/-1/' |
      awk -F: 'NF == 2 { $0 = int($1 * 1000 + $2 / 1000000) } { n[$1]++ } END { for (t in n) printf "  %8s ms: %d\n", t, n[t] }' |
      sort -k2 -n -r | head -8
  fi
  echo "resident memory: $((rss / 1024)) MB ($rss kB)"
  if [ "${VELMORA_IDLE_MAPPINGS:-0}" -gt 0 ]; then
    echo "largest resident mappings (kB):"
    awk '/^[0-9a-f]+-[0-9a-f]+ / { name = NF >= 6 ? $6 : "[anonymous]" } /^Rss:/ { rss[name] += $2 }
      END { for (n in rss) printf "%d %s\n", rss[n], n }' /proc/"$pid"/smaps | sort -n -r |
      awk -v n="$VELMORA_IDLE_MAPPINGS" 'NR <= n { printf "  %8d  %s\n", $1, $2 }'
  fi
  echo "context switches per thread (wake-ups) in $seconds s:"
  join -t $'\t' -a 2 -e 0 -o 0,1.2,2.2 "$scratch/$label.before" "$scratch/$label.after" |
    awk -F'\t' '{ d = $3 - $2; total += d; name = substr($1, index($1, " ") + 1); sum[name] += d }
      END { for (n in sum) if (sum[n] > 0) printf "  %-24s %d\n", n, sum[n]; printf "  %-24s %d\n", "(all threads)", total }'
  echo "system calls (strace -f -c):"
  # (A process that made no call at all leaves an empty table.)
  { grep -E '^ *[0-9.]+ +[0-9.]+ +[0-9]+ +[0-9]+' "$scratch/$label.strace" || true; } | { grep -v ' total$' || true; } |
    sort -k4 -n -r | head -8 | awk '{ printf "  %-20s %s calls\n", $NF, $4 }'
  { grep -E ' total$' "$scratch/$label.strace" || echo "0 0 0 0 total"; } | awk '{ printf "  %-20s %s calls\n", "total", $4 }'
  echo "$label $rss" >>"$scratch/resident"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

measure velmora-relay "$build/VelmoraRelay/app/velmora-relay"
measure minimal-tray-program "$build/bench/minimal_tray_program"
awk '{ rss[$1] = $2 } END { printf "resident memory ratio: %.2fx the minimal tray program\n", rss["velmora-relay"] / rss["minimal-tray-program"] }' "$scratch/resident"
