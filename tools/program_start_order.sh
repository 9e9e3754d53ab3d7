#!/usr/bin/env bash
# Writes VelmoraRelay/app/velmora_relay_start_order.txt: the functions of the program's own file that
# it runs from its start to a closed window and a minute of idle tray, one linker symbol a line, in
# the order they lie in the program profiled. The program's link places them together at the start
# of its code (VelmoraRelay/app/CMakeLists.txt), so that the pages the kernel maps around the code
# the program runs are that code, not nearly all of the program's.
#
# The list holds the functions of two builds, which inline differently: an optimised one (the
# README's) and the CI build, profiled one after the other, the second with
# VELMORA_START_ORDER_MERGE=1 (VELMORA_BUILD_DIR=build-ci). The program (default: the build's;
# VELMORA_START_ORDER_RELAY names another) runs under valgrind's callgrind on one private desktop
# (Xvfb, a session bus and a tray host, as tools/memory_measure.sh sets it up) in a scratch home that
# has finished the
# appearance onboarding, on Qt Quick's software backend (or the one $VELMORA_START_ORDER_BACKEND
# names): its window is left $VELMORA_START_ORDER_SETTLE s (default 40) once shown, closed the way a
# window manager closes it and the tray left $VELMORA_START_ORDER_IDLE s (default 60). With
# VELMORA_START_ORDER_MERGE=1 the functions already listed stay listed (the list of several
# backends or builds), the new ones after them. VELMORA_START_ORDER_OUTPUT names another file to
# write.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELMORA_BUILD_DIR:-$root/build}"
relay="$(realpath "${VELMORA_START_ORDER_RELAY:-$build/VelmoraRelay/app/velmora-relay}")"
backend="${VELMORA_START_ORDER_BACKEND:-software}"
output="${VELMORA_START_ORDER_OUTPUT:-$root/VelmoraRelay/app/velmora_relay_start_order.txt}"
source "$root/tools/measure_desktop.sh"
measure_require program_start_order.sh Xvfb dbus-daemon status-notifier-watcher gtk-sni-tray-standalone xdotool python3 valgrind callgrind_control nm
[ -x "$relay" ] || { echo "program_start_order.sh: no program at $relay" >&2; exit 1; }
backend_environment program_start_order.sh "$backend"

measure_onboarded=1
start_desktop
profile="$scratch/callgrind.out"
# Under callgrind the program starts many times slower.
measure_window_wait=600
start_program program_start_order.sh "${environment[@]}" valgrind --tool=callgrind --demangle=no \
  --dump-instr=no --collect-jumps=no --callgrind-out-file="$profile" "$relay"
relay_pid=$program_pid
sleep "${VELMORA_START_ORDER_SETTLE:-40}"
for window in $program_windows; do close_window "$window"; done
sleep "${VELMORA_START_ORDER_IDLE:-60}"
kill "$relay_pid"
wait "$relay_pid" 2>/dev/null || true
ls "$profile"* >/dev/null

python3 - "$relay" "$output" "${VELMORA_START_ORDER_MERGE:-0}" "$profile"* <<'ORDER'
import os, re, subprocess, sys
program, output, merge, profiles = sys.argv[1], sys.argv[2], sys.argv[3] == "1", sys.argv[4:]
own = os.path.basename(program)
ran = set()
for path in profiles:
    objects, functions, current = {}, {}, None
    for line in open(path, errors="replace"):
        if not line.startswith(("ob=", "fn=", "cob=", "cfn=")):
            continue
        key, value = line.rstrip("\n").split("=", 1)
        table = objects if key in ("ob", "cob") else functions
        named = re.match(r"\((\d+)\)(?: (.*))?$", value)
        if named:
            if named.group(2) is not None:
                table[named.group(1)] = named.group(2)
            value = table[named.group(1)]
        if key == "ob":
            current = value
        elif key == "fn" and current and os.path.basename(current) == own:
            ran.add(value)
# callgrind names a part gcc split off a function (".cold", ".part.0") as the function's symbol.
symbols = []
for line in subprocess.run(["nm", "--defined-only", program], capture_output=True, text=True, check=True).stdout.splitlines():
    fields = line.split()
    if len(fields) == 3 and fields[1] in "tTwW" and fields[2] in ran:
        symbols.append((int(fields[0], 16), fields[2]))
listed = []
if merge and os.path.exists(output):
    listed = [line.strip() for line in open(output) if line.strip()]
seen = set(listed)
for _, symbol in sorted(symbols):
    if symbol not in seen:
        seen.add(symbol)
        listed.append(symbol)
with open(output + ".new", "w") as f:
    f.write("".join(symbol + "\n" for symbol in listed))
os.replace(output + ".new", output)
print(f"program_start_order.sh: {len(symbols)} functions ran, {len(listed)} listed in {output}")
ORDER
