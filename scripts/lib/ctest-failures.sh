#!/usr/bin/env bash
# Prints the tests that failed in a build tree's last ctest run: the end of
# the output of the first few (from ctest's own LastTest.log, without
# GoogleTest's frame), then the names of all of them.
#
#   ctest-failures.sh BUILD_DIR [LINES] [SHOWN]
#
# The test command runs several suites and reports their failures at its
# end; a long run's last screen then still says which test failed and why.
set -uo pipefail

build="$1"
lines="${2:-20}"
shown="${3:-5}"
failed="$build/Testing/Temporary/LastTestsFailed.log"
log="$build/Testing/Temporary/LastTest.log"
# A run with -T Test (scripts/lib/ctest-rerun-start-deaths.sh) names its
# logs by its tag.
if [ -s "$build/Testing/TAG" ]; then
  tag="$(head -n 1 "$build/Testing/TAG")"
  failed="$build/Testing/Temporary/LastTestsFailed_$tag.log"
  log="$build/Testing/Temporary/LastTest_$tag.log"
fi

if [ ! -s "$failed" ]; then
  echo "  (ctest recorded no failed test in $build)"
  exit 0
fi

# LastTestsFailed.log: one "NUMBER:NAME" line per failed test.
names=()
while IFS= read -r entry; do
  names+=("${entry#*:}")
done <"$failed"

if [ -f "$log" ]; then
  for name in "${names[@]:0:$shown}"; do
    echo "  output of $name:"
    # The test's output follows "<n>/<N> Testing: NAME", then "Output:" and
    # a line of dashes, and ends at "<end of output>".
    awk -v name="$name" '
      index($0, " Testing: " name) && substr($0, length($0) - length(name) + 1) == name { found = 1; next }
      found && !inside && $0 == "Output:" { inside = 1; getline; next }
      inside && $0 == "<end of output>" { exit }
      inside { print }
    ' "$log" |
      grep -vE '^$|^\[(==========|----------|  PASSED  |  FAILED  )\]|FAILED TESTS?$|^Running main\(\)|^Note: Google Test filter' |
      tail -n "$lines" | sed 's/^/    | /'
  done
fi
echo "  ${#names[@]} failed:"
printf '    %s\n' "${names[@]}"
