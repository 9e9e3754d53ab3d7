# Sourced by the measurement scripts of tools/ (idle_measure.sh, memory_measure.sh): a private
# desktop for the programs they measure. start_desktop starts an X display (Xvfb), a session bus
# and a tray host (a status notifier watcher and a tray), in a scratch home ($scratch, made here)
# that everything started on the bus runs in too; cleanup, run on exit, ends all of it. Programs a
# script starts go into the pids array so that they end with it. Set before start_desktop:
# measure_onboarded=1 (the appearance onboarding is finished, the window opens on the overview),
# measure_atmosphere=off|<style> (the atmosphere stored switched off, or that style),
# measure_backend=<name> (Qt Quick's scene graph backend asked for through QT_QUICK_BACKEND),
# measure_tab=<tab> (the window opens on that page: overview, surfaces, board, tidewarden, duzav,
# settings) and measure_section=<section> (the settings section it shows: general, account, ...).

measure_require() {
  local script="$1"
  shift
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$script: $tool is not installed (tools/setup.sh installs it)" >&2; exit 1; }
  done
}

# backend_environment <script> <backend>: sets the array environment to the env command that asks
# a program for Qt Quick's software scene graph or for OpenGL, the same way for every program
# measured (what the caller's environment asked for left out); any other name ends the script.
backend_environment() {
  environment=(env -u QT_QUICK_BACKEND -u QSG_RHI_BACKEND)
  case "$2" in
    software) environment+=(QT_QUICK_BACKEND=software) ;;
    opengl) environment+=(QSG_RHI_BACKEND=opengl) ;;
    *) echo "$1: the backends are software and opengl, not $2" >&2; exit 1 ;;
  esac
}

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

# The stored defaults of the scratch home.
write_defaults() {
  mkdir -p "$XDG_CONFIG_HOME/velmora"
  python3 - "$XDG_CONFIG_HOME/velmora/defaults.json" "${measure_onboarded:-0}" "${measure_atmosphere:-}" \
    "${measure_tab:-}" "${measure_section:-}" <<'DEFAULTS'
import json, sys
path, onboarded, atmosphere, tab, section = sys.argv[1:6]
defaults = {}
if tab:
    defaults["macWindowTab"] = tab
if section:
    defaults["macSettingsSection"] = section
if onboarded == "1":
    defaults["appearanceOnboarding.v1"] = "complete"
if atmosphere == "off":
    defaults["auroraEnabled"] = False
elif atmosphere:
    defaults["atmosphereStyle"] = atmosphere
with open(path, "w") as f:
    json.dump(defaults, f)
DEFAULTS
}

start_desktop() {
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
  if [ -n "${measure_backend:-}" ]; then export QT_QUICK_BACKEND="$measure_backend"; fi
  if [ "${measure_onboarded:-0}" = 1 ] || [ -n "${measure_atmosphere:-}${measure_tab:-}${measure_section:-}" ]; then
    write_defaults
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
}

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

resident_kb() { awk '/^VmRSS/ { print $2 }' /proc/"$1"/status; }

# start_program <label> <program> [arguments...]: starts the program, its output in
# $scratch/<label>.log, and waits for its first visible window, for up to $measure_window_wait
# seconds (default 60); sets program_pid and program_windows.
start_program() {
  local label="$1"
  shift
  "$@" >"$scratch/$label.log" 2>&1 &
  program_pid=$!
  pids+=("$program_pid")
  program_windows=""
  for _ in $(seq $((${measure_window_wait:-60} * 10))); do
    program_windows="$(windows_of "$program_pid")"
    [ -n "$program_windows" ] && break
    kill -0 "$program_pid" 2>/dev/null || { echo "$label exited before showing a window:" >&2; cat "$scratch/$label.log" >&2; exit 1; }
    sleep 0.1
  done
  [ -n "$program_windows" ] || { echo "$label showed no window" >&2; exit 1; }
}

# close_program_windows <label>: closes the windows start_program found, as a window manager does,
# and checks that the program hid them and kept running.
close_program_windows() {
  local label="$1" window
  for window in $program_windows; do close_window "$window"; done
  for _ in $(seq 100); do [ -z "$(windows_of "$program_pid")" ] && break; sleep 0.1; done
  [ -z "$(windows_of "$program_pid")" ] || { echo "$label kept its window open" >&2; exit 1; }
  kill -0 "$program_pid" 2>/dev/null || { echo "$label quit when its window closed" >&2; exit 1; }
}

stop_program() {
  kill "$program_pid" 2>/dev/null || true
  wait "$program_pid" 2>/dev/null || true
}
