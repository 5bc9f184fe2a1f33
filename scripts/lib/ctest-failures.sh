#!/usr/bin/env bash
# Prints the tests that failed in a build tree's last ctest run, each with
# the end of its output (from ctest's own LastTest.log):
#
#   ctest-failures.sh BUILD_DIR [LINES]
#
# The test command runs several suites and reports their failures at its
# end; a long run's last screen then still says which test failed and why.
set -uo pipefail

build="$1"
lines="${2:-30}"
failed="$build/Testing/Temporary/LastTestsFailed.log"
log="$build/Testing/Temporary/LastTest.log"

if [ ! -s "$failed" ]; then
  echo "  (ctest recorded no failed test in $build)"
  exit 0
fi

# LastTestsFailed.log: one "NUMBER:NAME" line per failed test.
while IFS= read -r entry; do
  name="${entry#*:}"
  echo "  failed: $name"
  [ -f "$log" ] || continue
  # The test's output lies between "<n>/<N> Testing: NAME" and the line
  # after it that reads "<end of output>".
  awk -v name="$name" '
    index($0, " Testing: " name) && substr($0, length($0) - length(name) + 1) == name { inside = 1; next }
    inside && $0 == "<end of output>" { exit }
    inside { print }
  ' "$log" | tail -n "$lines" | sed 's/^/    | /'
done <"$failed"
