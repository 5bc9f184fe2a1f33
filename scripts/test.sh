#!/usr/bin/env bash
# Sets up the machine, builds every configuration and runs all tests:
#   1. the Windows x64 build (cross-compiled; its static wxWidgets is built
#      once and cached outside the work tree) and its engine, platform and
#      GUI tests under Wine: a private prefix, a private Xvfb, one Wine
#      session (scripts/lib/wine-session.sh),
#   2. the engine's tests under AddressSanitizer and UndefinedBehaviorSanitizer,
#      and a bounded run of the fuzz targets of its file readers (clang,
#      libFuzzer; scripts/fuzz.sh runs them longer on demand),
#   3. the native Linux build with every test, GUI tests in a private Xvfb,
#      and its run against a real Wine prefix (scripts/e2e-wineprefix.sh),
#   4. the release (scripts/release.sh): the portable Linux program (its
#      static wxGTK is built once and cached too) and its checks, and the
#      artefacts in dist/, whose zip holds the exe tested in step 1; and a
#      second release built from a copy of the sources elsewhere, which
#      must give the same archives byte for byte (release.sh --verify).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/presets.sh

# Wine names the files of its drives on the Linux side in the character set
# of the locale: without a UTF-8 one (a fresh system or container may set no
# locale at all) no name outside ASCII could be made, and every test of such
# names would fail. C.UTF-8 is always there.
if [ "$(locale charmap 2>/dev/null)" != UTF-8 ]; then
  export LC_ALL=C.UTF-8
fi

bash scripts/lib/setup.sh

jobs=$(nproc)

# A failing suite does not stop the others: each failure is noted here, with
# the failed tests and the end of their output, and printed again at the end,
# so that the last screen of a long run says what failed and why. The exit
# status is the first failing suite's.
report=build/test-failures.txt
mkdir -p build
: >"$report"
status=0
# ctest keeps an earlier run's list of failed tests when a run passes or is
# ended: none from an earlier test command is shown.
rm -f build/*/Testing/Temporary/LastTestsFailed.log
failed() { # SUITE STATUS [BUILD_DIR]
  echo "$1: failed with status $2" >>"$report"
  [ $# -lt 3 ] || bash scripts/lib/ctest-failures.sh "$3" >>"$report"
  [ "$status" -ne 0 ] || status="$2"
}

echo "== Windows x64 build" >&2
# --fresh: the toolchain file's flags (the stripped Release) seed only a new
# cache; compiled objects are kept.
configure_preset windows --fresh
cmake --build --preset windows -j "$jobs"
exe=build/windows/app/moxi-installer.exe
if [ -f "$exe" ]; then
  echo "moxi-installer.exe: $(stat -c %s "$exe") bytes, stripped (goal: at most 8 MB)" >&2
fi

echo "== Windows tests under Wine" >&2
# Each test has a time limit (--timeout, or its own TIMEOUT); the whole run
# has one too, should anything hold ctest's pipes.
# Wine now and then ends a test's process at its start, before the test's
# own code runs, with no output at all (see README, "Windows tests under
# Wine"): such a test, and only such a test, runs once more, alone, and the
# report names each one that passed only then. A hang, a failed assertion,
# a race and a run that ended before ctest wrote its results fail as they
# are.
scripts/lib/ctest-rerun-start-deaths.sh build/windows "$report" \
  timeout --kill-after=30 1800 scripts/lib/with-xvfb.sh scripts/lib/wine-session.sh \
  ctest --test-dir build/windows --output-on-failure --timeout 300 -j "$jobs" ||
  failed "Windows tests under Wine" $? build/windows

echo "== Engine tests with AddressSanitizer + UndefinedBehaviorSanitizer" >&2
configure_preset asan
cmake --build --preset asan -j "$jobs"
# MOXI_E2E_WINEPREFIX may name where scripts/e2e-wineprefix.sh is to make
# its prefix; the real-prefix test runs from that script, once the prefix is
# there, and skips everywhere else.
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  env -u MOXI_E2E_WINEPREFIX ctest --test-dir build/asan --output-on-failure --timeout 300 ||
  failed "Engine tests with sanitizers" $? build/asan

echo "== Fuzzing the engine's readers of outside files, 30 s each" >&2
# A crash or a broken property fails the run.
bash scripts/fuzz.sh 30 || failed "Fuzzing (its summary is above)" $?

echo "== Native Linux build, all tests" >&2
configure_preset linux
cmake --build --preset linux -j "$jobs"

echo "== Linux build against a real Wine prefix" >&2
timeout --kill-after=30 900 bash scripts/e2e-wineprefix.sh build/linux ||
  failed "Linux build against a real Wine prefix" $? build/linux

echo "== Release artefacts: the portable Linux program, the archives in dist/, a second release compared" >&2
# Unsigned, so that the zip holds the tested exe byte for byte (the Windows
# tests sign a copy of it). --verify builds the release again from a copy
# of the sources in new build folders and compares the archives.
rm -rf dist
env -u MOXI_SIGN_PKCS12 -u MOXI_SIGN_PASSWORD_FILE -u MOXI_SIGN_TIMESTAMP_URL \
  bash scripts/release.sh --windows-build build/windows --verify ||
  failed "Release (release.sh --verify)" $?
if [ -f dist/SHA256SUMS ]; then
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/windows/CMakeCache.txt)
  portable=build/release/linux/app/moxi-installer
  portable_cli=build/release/linux/cli/moxi-installer-cli
  timeout --kill-after=30 600 tests/release/check_portable_linux.sh "$portable" "$portable_cli" "$version" ||
    failed "Portable Linux programs' check" $?
  python3 tests/release/check_release.py dist "$version" "$exe" build/windows/cli/moxi-installer-cli.exe \
    "$portable" "$portable_cli" res/README-players.md || failed "Release archives' check" $?
fi

echo "== Native Linux tests" >&2
env -u MOXI_E2E_WINEPREFIX scripts/lib/with-xvfb.sh ctest --test-dir build/linux --output-on-failure --timeout 300 ||
  failed "Native Linux tests" $? build/linux

if [ "$status" -ne 0 ]; then
  echo "== What failed" >&2
  cat "$report" >&2
elif [ -s "$report" ]; then
  echo "== What passed only when run again" >&2
  cat "$report" >&2
fi
exit "$status"
