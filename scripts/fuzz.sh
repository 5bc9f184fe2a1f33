#!/usr/bin/env bash
# Builds the libFuzzer targets of the engine's readers of outside files
# (clang, AddressSanitizer + UndefinedBehaviorSanitizer; build/fuzz) and runs
# each for a bounded time:
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]      (default: 30 s, every target)
#
# Targets: wineregistry (system.reg/user.reg text and its escapes),
# steamlibraries (libraryfolders.vdf), lutrisgames (a Lutris game's YAML
# file), heroicgames (a Heroic GamesConfig JSON file), pecheck (a library's
# PE headers, the test load's 126/193), peversion (a program file's version
# resource: its PE resource tree and VS_VERSIONINFO blocks), windowspath (a registry path mapped
# through dosdevices), registrybytes (registry bytes and shell text to a
# path), journal (an interrupted installation's journal as anyone may have
# planted it: recovery changes nothing outside the installation's items).
#
# Each starts from its seed corpus in tests/fuzz/corpus/<target> and keeps
# what it learns in build/fuzz/corpus/<target>, so later and longer runs go
# on from there. A crash, a hang (an input that takes more than 10 s) or an
# input that needs too much memory fails the script; the input is kept in
# build/fuzz/artifacts and the line to replay it is printed. At the end one
# line per target gives its runs, coverage (cov: edges, ft: features) and
# corpus size.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-30}"
shift || true
all_targets=(wineregistry steamlibraries lutrisgames heroicgames pecheck peversion windowspath registrybytes journal)
if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=("${all_targets[@]}")
fi
case "$seconds" in
  '' | *[!0-9]*) echo "fuzz.sh: SECONDS must be a whole number: $seconds" >&2; exit 2 ;;
esac
for target in "${targets[@]}"; do
  case " ${all_targets[*]} " in
    *" $target "*) ;;
    *) echo "fuzz.sh: no such target: $target (targets: ${all_targets[*]})" >&2; exit 2 ;;
  esac
done

# Longest input per target: long enough for deep nesting and big files where
# the reader takes a whole file, short where only a few bytes matter.
max_len() {
  case "$1" in
    steamlibraries | lutrisgames | heroicgames) echo 262144 ;;
    wineregistry) echo 65536 ;;
    pecheck) echo 4096 ;;
    peversion) echo 8192 ;;
    *) echo 1024 ;;
  esac
}

build=build/fuzz
jobs=$(nproc)
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" --target "${targets[@]/%/_fuzz}"

if command -v llvm-symbolizer-14 >/dev/null; then
  export ASAN_SYMBOLIZER_PATH
  ASAN_SYMBOLIZER_PATH=$(command -v llvm-symbolizer-14)
fi
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
# A 1 MiB stack, a Windows thread's default: recursion without a bound then
# overflows on inputs of a few kilobytes, which the fuzzer reaches in
# minutes, not only on megabytes.
ulimit -s 1024

status=0
summary=()
for target in "${targets[@]}"; do
  exe="$build/tests/fuzz/${target}_fuzz"
  corpus="$build/corpus/$target"
  artifacts="$build/artifacts/$target"
  log="$build/logs/$target.log"
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  options=(-max_total_time="$seconds" -timeout=10 -max_len="$(max_len "$target")" -print_final_stats=1
           -artifact_prefix="$artifacts/")
  [ -f "tests/fuzz/$target.dict" ] && options+=(-dict="tests/fuzz/$target.dict")

  echo "== fuzz $target for $seconds s" >&2
  # New inputs go into the first folder only: the seeds in the tree stay as
  # they are.
  target_status=0
  "$exe" "${options[@]}" "$corpus" "tests/fuzz/corpus/$target" >"$log" 2>&1 || target_status=$?

  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  coverage=$(grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+' "$log" | tail -n 1 || true)
  if [ "$target_status" -eq 0 ]; then
    summary+=("$target: ${runs:-?} runs, ${coverage:-no coverage line}, 0 crashes")
  else
    status=1
    grep -E 'ERROR: |SUMMARY: |terminate called|property violated|raised: ' "$log" | head -n 5 >&2 || true
    input=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -n 1 || true)
    echo "fuzz $target failed (status $target_status); log: $log" >&2
    [ -n "$input" ] && echo "replay: $exe $input" >&2
    summary+=("$target: FAILED after ${runs:-?} runs, ${coverage:-no coverage line}; input: ${input:-none}")
  fi
done

printf '%s\n' "${summary[@]}" >&2
exit "$status"
