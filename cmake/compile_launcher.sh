#!/bin/sh
# Runs a compile through ccache (the arguments are the launcher and the compiler's command). A
# precompiled header's compile first removes the header it replaces: GCC would find the old one
# beside the header it includes, ccache would then hash it into the compile's key, and as GCC
# writes different bytes every run, the new header and every source compiled with it would miss
# the cache on every rebuild. Without the old one, the compile's key is the one a fresh build folder
# has.
#
# With VELMORA_STEP_CPU_LOG naming a file, each compile also appends a line to it: its processor
# time (user and system seconds of the compiler and everything it ran) and its output, so that a
# build's steps can be ranked by the work they took rather than by their wall time, which the
# machine's other load stretches (tools/build_cost.py reads it).
previous=
output=
for argument in "$@"; do
  if [ "$previous" = "-o" ]; then
    output=$argument
    case "$argument" in
      *.gch) rm -f -- "$argument" ;;
    esac
  fi
  previous=$argument
done
if [ -z "${VELMORA_STEP_CPU_LOG:-}" ]; then
  exec "$@"
fi
"$@"
status=$?
# This shell's own entry in /proc counts the processor time of the children it has waited for
# (fields 16 and 17, in clock ticks; its name, field 2, is "(sh)").
awk -v output="$output" -v status="$status" -v ticks="$(getconf CLK_TCK)" '{
  printf "%.2f\t%.2f\t%d\t%s\n", $16 / ticks, $17 / ticks, status, output
}' "/proc/$$/stat" >> "$VELMORA_STEP_CPU_LOG"
exit "$status"
