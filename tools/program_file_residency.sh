#!/usr/bin/env bash
# Where the resident pages of the program's own file lie, on one private desktop (Xvfb, a session
# bus and a tray host, as tools/memory_measure.sh sets it up) in a scratch home that has finished
# the appearance onboarding: the program is started on Qt Quick's software backend (or the one
# $VELMORA_RESIDENCY_BACKEND names: software or opengl), left $VELMORA_RESIDENCY_SETTLE s (default
# 10), its window closed the way a window manager closes it, and after
# $VELMORA_RESIDENCY_CLOSED s (default 5) the script reads which pages of each mapping of the
# program's file are present (/proc/<pid>/pagemap) and prints them by ELF section, the read-only
# data by kind (compiled QML units, embedded resources, the rest) and the compiled QML units by size
# resident. The kernel maps the pages around a faulting one that are already in the page cache
# (64 KiB by default), so a resident page means "within a fault-around block that something
# touched", not "touched": the script also prints how many 64 KiB blocks of code hold a resident
# page. VELMORA_RESIDENCY_RELAY names the program to read (default: the build's), and
# VELMORA_RESIDENCY_UNITS how many compiled QML units to list (default 40).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELMORA_BUILD_DIR:-$root/build}"
relay="$(realpath "${VELMORA_RESIDENCY_RELAY:-$build/VelmoraRelay/app/velmora-relay}")"
backend="${VELMORA_RESIDENCY_BACKEND:-software}"
source "$root/tools/measure_desktop.sh"
measure_require program_file_residency.sh Xvfb dbus-daemon status-notifier-watcher gtk-sni-tray-standalone xdotool python3 readelf nm
[ -x "$relay" ] || { echo "program_file_residency.sh: no program at $relay" >&2; exit 1; }

measure_onboarded=1
start_desktop
backend_environment program_file_residency.sh "$backend"
start_program relay "${environment[@]}" "$relay"
sleep "${VELMORA_RESIDENCY_SETTLE:-10}"
close_program_windows relay
sleep "${VELMORA_RESIDENCY_CLOSED:-5}"
kill -STOP "$program_pid"
python3 - "$program_pid" "$relay" "${VELMORA_RESIDENCY_UNITS:-40}" <<'RESIDENT'
import bisect, collections, os, re, struct, subprocess, sys
pid, program, units = sys.argv[1], sys.argv[2], int(sys.argv[3])

def run(*args):
    return subprocess.run(args, capture_output=True, text=True, check=True).stdout

# File offsets of the present pages of the program's mappings.
present = []
with open(f"/proc/{pid}/maps") as maps, open(f"/proc/{pid}/pagemap", "rb") as pagemap:
    for line in maps:
        fields = line.split()
        if len(fields) < 6 or os.path.realpath(fields[5]) != program:
            continue
        start, end = (int(x, 16) for x in fields[0].split("-"))
        pagemap.seek(start // 4096 * 8)
        entries = pagemap.read((end - start) // 4096 * 8)
        for i in range((end - start) // 4096):
            if struct.unpack_from("<Q", entries, i * 8)[0] >> 63:
                present.append(int(fields[2], 16) + i * 4096)

loads = []
for line in run("readelf", "-lW", program).splitlines():
    fields = line.split()
    if fields and fields[0] == "LOAD":
        loads.append((int(fields[1], 16), int(fields[2], 16), int(fields[4], 16)))
def address(offset):
    for file_offset, virtual, size in loads:
        if file_offset <= offset < file_offset + size + 4096:
            return virtual + offset - file_offset
    return None

sections = []
for line in run("readelf", "-SW", program).splitlines():
    m = re.match(r"\s*\[\s*\d+\]\s+(\S+)\s+\S+\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)", line)
    if m and int(m.group(2), 16):
        sections.append((int(m.group(2), 16), int(m.group(3), 16), m.group(1)))
symbols = sorted((int(p[0], 16), int(p[1], 16), p[3]) for p in
                 (l.split(None, 3) for l in run("nm", "-S", "-C", "--defined-only", program).splitlines()) if len(p) == 4)
starts = [s[0] for s in symbols]

by_section, by_kind, by_unit = collections.Counter(), collections.Counter(), collections.Counter()
code_blocks = set()
for offset in present:
    page = address(offset)
    if page is None:
        continue
    for start, size, name in sections:
        overlap = min(start + size, page + 4096) - max(start, page)
        if overlap > 0:
            by_section[name] += overlap
            if name == ".text":
                code_blocks.add(page // 65536)
            if name == ".rodata":
                i = bisect.bisect_right(starts, page) - 1
                kind = "other"
                if i >= 0 and symbols[i][0] + symbols[i][1] > page:
                    symbol = symbols[i][2]
                    if "qmlData" in symbol:
                        kind = "compiled QML units"
                        by_unit[symbol.split("::")[1]] += 4096
                    elif "qt_resource_data" in symbol:
                        kind = "embedded resources"
                by_kind[kind] += 4096

text = next(((start, size) for start, size, name in sections if name == ".text"), (0, 0))
print(f"program file {program}: {len(present) * 4} KiB resident")
print("by section (KiB):")
for name, size in by_section.most_common():
    if size >= 1024:
        print(f"  {size / 1024:8.0f}  {name}")
print(f"code: resident pages in {len(code_blocks)} of {(text[1] + 65535) // 65536} blocks of 64 KiB")
print("read-only data by kind (KiB):")
for kind, size in by_kind.most_common():
    print(f"  {size / 1024:8.0f}  {kind}")
print(f"compiled QML units with a resident page: {len(by_unit)}, the largest (KiB):")
for unit, size in by_unit.most_common(units):
    print(f"  {size / 1024:8.0f}  {unit}")
RESIDENT
kill -CONT "$program_pid"
stop_program
