#!/usr/bin/env bash
# Measures Velmora Relay at rest: the program runs in a private X display (Xvfb) with a session bus
# and a tray host, in a scratch home with no agent connected; its window is closed the way a window
# manager closes it, and then for $VELMORA_IDLE_SECONDS (default 120) s the script counts the
# wake-ups of every thread (voluntary and involuntary context switches from /proc), for
# $VELMORA_IDLE_SECONDS more the system calls under strace -f -c, and then reads the resident memory. The same is done for the minimal Qt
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
# VELMORA_IDLE_TAB=<tab> opens the window on that page (surfaces, board, tidewarden, duzav, settings;
# the overview by default) and VELMORA_IDLE_SECTION=<section> on that settings section (general,
# account, relay, agents, notch, worktrees, appearance). VELMORA_IDLE_ROUNDS=N (default 1) counts
# the main thread's wake-ups in N windows of $VELMORA_IDLE_SECONDS one after the other, prints
# each and their median (the processor time and the thread table cover all of them).
# VELMORA_IDLE_ANCHOR=0 leaves the minimal tray program out (it measures the program alone).
# VELMORA_IDLE_SECOND_START=1 starts the program once before the measured start, on the same display
# and home, leaves it for the settle time and stops it: the measured start finds the caches a
# first start left (as every start of a user's but the first does). VELMORA_IDLE_RELAY names
# another build of the program (a copy placed beside the program, so that it finds its companions).
# VELMORA_IDLE_WINDOW_SIZE=<width>x<height> resizes both programs' windows to that size once shown;
# VELMORA_IDLE_SETTLE_SECONDS (default 20) is how long start-up work settles before the window is
# closed (or left open); VELMORA_IDLE_SYSCALLS=0 leaves out the traces (the poll waits and the
# strace -c window), for a shorter run that only counts wake-ups, processor time and memory.
# The processor time (user plus system, all threads) over the counting window is reported as cores
# used, and at the end as a ratio to the minimal tray program's; each thread that used at least
# 0.005 core of it is listed too, in the order the threads started, with the second after the
# program's start at which each began (threads of one name, such as the rasteriser threads of two
# OpenGL contexts, are told apart by when they started).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELMORA_BUILD_DIR:-$root/build}"
seconds="${VELMORA_IDLE_SECONDS:-120}"
window_mode="${VELMORA_IDLE_WINDOW:-closed}"
case "$window_mode" in closed | open) ;; *) echo "idle_measure.sh: VELMORA_IDLE_WINDOW is open or closed" >&2; exit 1 ;; esac
atmosphere="${VELMORA_IDLE_ATMOSPHERE:-}"
settle="${VELMORA_IDLE_SETTLE_SECONDS:-20}"
syscalls="${VELMORA_IDLE_SYSCALLS:-1}"
window_size="${VELMORA_IDLE_WINDOW_SIZE:-}"
if [ -n "$window_size" ] && ! [[ "$window_size" =~ ^[0-9]+x[0-9]+$ ]]; then
  echo "idle_measure.sh: VELMORA_IDLE_WINDOW_SIZE is <width>x<height>" >&2
  exit 1
fi
source "$root/tools/measure_desktop.sh"
measure_require idle_measure.sh Xvfb dbus-daemon status-notifier-watcher gtk-sni-tray-standalone xdotool strace python3
if [ "${VELMORA_IDLE_NO_BUILD:-0}" != 1 ]; then
  cmake --build "$build" --target velmora-relay minimal_tray_program --parallel "${VELMORA_BUILD_JOBS:-2}" >/dev/null
fi

rounds="${VELMORA_IDLE_ROUNDS:-1}"
[[ "$rounds" =~ ^[1-9][0-9]*$ ]] || { echo "idle_measure.sh: VELMORA_IDLE_ROUNDS is a whole number above 0" >&2; exit 1; }
measure_onboarded="${VELMORA_IDLE_ONBOARDED:-0}" measure_atmosphere="$atmosphere" measure_backend="${VELMORA_IDLE_BACKEND:-}"
measure_tab="${VELMORA_IDLE_TAB:-}" measure_section="${VELMORA_IDLE_SECTION:-}"
start_desktop

# Voluntary plus involuntary context switches of every thread of a process, one line per thread
# ("<thread id> <name>", the count); the report sums them per name.
switches() {
  for task in /proc/"$1"/task/*; do
    [ -r "$task/status" ] || continue
    # Keyed by thread id: a thread's counters only grow, while threads of one name come and go
    # (one that ended between the two readings would count as negative wake-ups).
    name="$(cat "$task/comm" 2>/dev/null || echo '?')"
    # (A thread that ends between the listing and this read is left out.)
    awk -v key="${task##*/} $name" '/^(voluntary|nonvoluntary)_ctxt_switches/ { n += $2 } END { print key "\t" n }' \
      "$task/status" 2>/dev/null || true
  done | sort
}

# Voluntary plus involuntary context switches of the main thread (its id is the process id).
main_switches() { awk '/^(voluntary|nonvoluntary)_ctxt_switches/ { n += $2 } END { print n }' /proc/"$1"/task/"$1"/status; }

# Processor time of every thread of a process so far, one line per thread: "<thread id> <start>
# <ticks> <name>", the start in clock ticks after boot and the ticks user plus system. The name
# (field 2, in parentheses) may hold spaces: the fields are counted after its closing parenthesis.
thread_ticks() {
  for task in /proc/"$1"/task/*; do
    # (A thread that ends between the listing and this read is left out.)
    line="$(cat "$task/stat" 2>/dev/null)" || continue
    name="$(cat "$task/comm" 2>/dev/null)" || continue
    awk -v tid="${task##*/}" -v name="$name" '{ sub(/^.*\) /, ""); print tid, $20, $12 + $13, name }' <<<"$line"
  done | sort -n
}

# Clock ticks of processor time (user plus system, every thread) a process has used so far. The
# command name (field 2) may hold spaces: the fields are counted after its closing parenthesis.
cpu_ticks() { sed 's/^.*) //' /proc/"$1"/stat | awk '{ print $12 + $13 }'; }

# measure <label> <program> [arguments...]
measure() {
  local label="$1"
  shift
  start_program "$label" "$@"
  local pid="$program_pid" shown="$program_windows"
  if [ -n "$window_size" ]; then
    for window in $shown; do xdotool windowsize "$window" "${window_size%x*}" "${window_size#*x}"; done
  fi
  # Start-up work (first scans, connection attempts) settles before the window closes.
  sleep "$settle"
  if [ "$window_mode" = closed ]; then
    close_program_windows "$label"
  fi
  sleep 10
  if [ "$window_mode" = open ] && [ "$syscalls" != 0 ]; then
    # The main thread's id is the process id; its waits show the timeouts it sleeps with.
    timeout --signal=INT "${VELMORA_IDLE_TRACE_SECONDS:-5}" strace -e trace=poll,ppoll -T -p "$pid" \
      -o "$scratch/$label.polls" 2>/dev/null || true
    sleep 2
  fi
  # The wake-ups are counted without a tracer (its stops would count as switches), the system
  # calls in a second window of the same length.
  switches "$pid" >"$scratch/$label.before"
  local ticks_before round main_before main_after
  thread_ticks "$pid" >"$scratch/$label.threads-before"
  ticks_before="$(cpu_ticks "$pid")"
  : >"$scratch/$label.rounds"
  main_before="$(main_switches "$pid")"
  for round in $(seq "$rounds"); do
    sleep "$seconds"
    main_after="$(main_switches "$pid")"
    echo "$((main_after - main_before))" >>"$scratch/$label.rounds"
    main_before="$main_after"
  done
  local cores
  cores="$(awk -v a="$ticks_before" -v b="$(cpu_ticks "$pid")" -v hz="$(getconf CLK_TCK)" -v s="$((seconds * rounds))" \
    'BEGIN { printf "%.3f", (b - a) / hz / s }')"
  switches "$pid" >"$scratch/$label.after"
  thread_ticks "$pid" >"$scratch/$label.threads-after"
  if [ "$syscalls" != 0 ]; then
    timeout --signal=INT "$seconds" strace -f -c -p "$pid" -o "$scratch/$label.strace" 2>/dev/null || true
  fi
  local rss
  rss="$(resident_kb "$pid")"
  echo "== $label: $rounds x $seconds s and $seconds s traced with the window $window_mode${VELMORA_IDLE_TAB:+ on $VELMORA_IDLE_TAB}${VELMORA_IDLE_SECTION:+ ($VELMORA_IDLE_SECTION)}${window_size:+ at $window_size}${atmosphere:+, atmosphere $atmosphere}${QT_QUICK_BACKEND:+, $QT_QUICK_BACKEND scene graph}"
  echo "processor: $cores cores"
  if [ "$window_mode" = open ]; then
    sort -n "$scratch/$label.rounds" | awk -v s="$seconds" '{ n[NR] = $1; list = list (NR > 1 ? " " : "") $1 }
      END { m = NR % 2 ? n[(NR + 1) / 2] : (n[NR / 2] + n[NR / 2 + 1]) / 2
        printf "main thread: %s wake-ups in windows of %d s (sorted), median %.2f a second\n", list, s, m / s }'
  fi
  if [ "$window_mode" = open ] && [ "$syscalls" != 0 ]; then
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
  echo "processor per thread (cores; thread id, name, started after the program's start):"
  # A thread that started within the window counts from 0; one that ended is left out.
  awk -v hz="$(getconf CLK_TCK)" -v s="$((seconds * rounds))" -v born="$(sed 's/^.*) //' /proc/"$pid"/stat | awk '{ print $20 }')" '
    FNR == NR { before[$1] = $3; next }
    { used = ($3 - before[$1]) / hz / s
      if (used >= 0.005) { name = $4; for (i = 5; i <= NF; i++) name = name " " $i
        printf "  %8s  %-24s %.3f  (+%.1f s)\n", $1, name, used, ($2 - born) / hz } }' \
    "$scratch/$label.threads-before" "$scratch/$label.threads-after"
  echo "context switches per thread (wake-ups) in $seconds s:"
  join -t $'\t' -a 2 -e 0 -o 0,1.2,2.2 "$scratch/$label.before" "$scratch/$label.after" |
    awk -F'\t' '{ d = $3 - $2; total += d; name = substr($1, index($1, " ") + 1); sum[name] += d }
      END { for (n in sum) if (sum[n] > 0) printf "  %-24s %d\n", n, sum[n]; printf "  %-24s %d\n", "(all threads)", total }'
  if [ "$syscalls" != 0 ]; then
    echo "system calls (strace -f -c):"
    # (A process that made no call at all leaves an empty table.)
    { grep -E '^ *[0-9.]+ +[0-9.]+ +[0-9]+ +[0-9]+' "$scratch/$label.strace" || true; } | { grep -v ' total$' || true; } |
      sort -k4 -n -r | head -8 | awk '{ printf "  %-20s %s calls\n", $NF, $4 }'
    { grep -E ' total$' "$scratch/$label.strace" || echo "0 0 0 0 total"; } | awk '{ printf "  %-20s %s calls\n", "total", $4 }'
  fi
  echo "$label $cores" >>"$scratch/cores"
  echo "$label $rss" >>"$scratch/resident"
  stop_program
}

relay="${VELMORA_IDLE_RELAY:-$build/VelmoraRelay/app/velmora-relay}"
if [ "${VELMORA_IDLE_SECOND_START:-0}" = 1 ]; then
  start_program velmora-relay-first-start "$relay"
  sleep "$settle"
  stop_program
fi
measure velmora-relay "$relay"
if [ "${VELMORA_IDLE_ANCHOR:-1}" = 0 ]; then exit 0; fi
measure minimal-tray-program "$build/bench/minimal_tray_program"
awk '{ rss[$1] = $2 } END { printf "resident memory ratio: %.2fx the minimal tray program\n", rss["velmora-relay"] / rss["minimal-tray-program"] }' "$scratch/resident"
awk '{ cores[$1] = $2 } END { printf "processor: %.3f cores, the minimal tray program %.3f", cores["velmora-relay"], cores["minimal-tray-program"]
  if (cores["minimal-tray-program"] > 0) printf " (%.1fx)", cores["velmora-relay"] / cores["minimal-tray-program"]
  printf "\n" }' "$scratch/cores"
