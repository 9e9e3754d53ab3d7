#!/usr/bin/env bash
# Builds every libFuzzer target (the `fuzz` preset: clang, ASan and UBSan, into build-fuzz/) and
# runs each on its corpus for the given number of seconds (60 unless told), one after the other.
# Not part of CI; run it whenever a reader of outside input changes.
#
#   tools/fuzz.sh [seconds] [target ...]     e.g. tools/fuzz.sh 60, tools/fuzz.sh 300 acp_message_fuzzer
#   tools/fuzz.sh --build-only               builds every target and runs none
#
# The build runs $VELMORA_BUILD_JOBS compiler jobs at once (every core unless set).
#
# Target <name>_fuzzer starts from fuzz/corpus/<name>/ (new inputs it finds go to
# build-fuzz/corpus/<name>/, the checked-in corpus stays as it is) with fuzz/<name>.dict or else
# fuzz/json.dict. Each run ends with a line "<target>: <runs> runs, <crashes> crashes"; a crash
# leaves its input in build-fuzz/crashes/ and makes the script fail at the end.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_only=0
if [ "${1:-}" = "--build-only" ]; then
  build_only=1
  shift
fi
seconds="${1:-60}"
shift || true
build="$root/build-fuzz"

bash "$root/tools/setup.sh" --fuzz
cd "$root"
if [ ! -f "$build/build.ninja" ]; then
  cmake --preset fuzz
fi
if [ $# -gt 0 ]; then
  targets=("$@")
  cmake --build "$build" --target "${targets[@]}" --parallel "${VELMORA_BUILD_JOBS:-$(nproc)}"
else
  cmake --build "$build" --target velmora_fuzzers --parallel "${VELMORA_BUILD_JOBS:-$(nproc)}"
  mapfile -t targets < <(cd "$build/fuzz" && ls -1 ./*_fuzzer | sed 's|^\./||' | sort)
fi

if [ "$build_only" -eq 1 ]; then
  exit 0
fi

mkdir -p "$build/crashes" "$build/logs"
failed=0
for target in "${targets[@]}"; do
  name="${target%_fuzzer}"
  seeds="$root/fuzz/corpus/$name"
  found="$build/corpus/$name"
  mkdir -p "$found"
  dict="$root/fuzz/$name.dict"
  [ -f "$dict" ] || dict="$root/fuzz/json.dict"
  log="$build/logs/$name.log"
  rm -f "$build/crashes/$name-"*
  status=0
  ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}" \
    QT_QPA_PLATFORM=offscreen \
    "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
    -dict="$dict" -artifact_prefix="$build/crashes/$name-" "$found" "$seeds" >"$log" 2>&1 || status=$?
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  crashes="$(ls -1 "$build/crashes" | grep -c "^$name-" || true)"
  echo "$target: ${runs:-0} runs, $crashes crashes (log: ${log#"$root"/})"
  if [ "$status" -ne 0 ] || [ "$crashes" -ne 0 ]; then
    failed=1
  fi
done
exit "$failed"
