#!/usr/bin/env bash
# Checks the portable Linux program that scripts/release.sh packs:
#   - it needs no shared library beyond the GTK 3 desktop stack and the C
#     library (no wxWidgets, no libstdc++, no libgcc_s): its NEEDED entries;
#   - the highest GLIBC symbol version it needs, printed, is at most 2.35
#     (Ubuntu 22.04, Linux Mint 21);
#   - it carries the project's version;
#   - it works: the demo clicks through a simulated installation against a
#     sample game on a private Xvfb (scripts/demo-screenshots.sh), a PNG of
#     every page;
#   - its command-line program needs only the C library (no GUI library at
#     all), the same glibc at most, says its version with --version and
#     installs from a sample release into a sample prefix, without a display.
#
#   tests/release/check_portable_linux.sh PROGRAM CLI_PROGRAM VERSION [SCREENSHOT_FOLDER]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"

if [ $# -lt 3 ] || [ $# -gt 4 ]; then
  echo "usage: tests/release/check_portable_linux.sh PROGRAM CLI_PROGRAM VERSION [SCREENSHOT_FOLDER]" >&2
  exit 2
fi
program="$(realpath "$1")"
cli="$(realpath "$2")"
version="$3"
out="$(realpath -m "${4:-$root/build/release/portable-screenshots}")"
max_glibc=2.35
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

# Prints the shared libraries PROGRAM needs; each must match ALLOWED.
check_libraries() {
  local program="$1" allowed="$2" what="$3" needed library
  needed="$(readelf -d "$program" | sed -n 's/.*(NEEDED).*Shared library: \[\(.*\)\].*/\1/p')"
  [ -n "$needed" ] || fail "no NEEDED entries read from $program (not a dynamic ELF program?)"
  echo "Shared libraries it needs:"
  while read -r library; do
    [ -n "$library" ] || continue
    if [[ "$library" =~ $allowed ]]; then
      echo "  $library"
    else
      echo "  $library   <- not $what"
      fail "$program needs $library"
    fi
  done <<<"$needed"
}

# Every symbol version a program asks for.
version_references() { objdump -p "$1" | sed -n '/^Version References:/,/^$/p'; }

# Prints the highest GLIBC symbol version in REFERENCES; above max_glibc fails.
check_glibc() {
  local glibc
  glibc="$(grep -oE 'GLIBC_[0-9]+(\.[0-9]+)+' <<<"$1" | sed 's/^GLIBC_//' | sort -uV | tail -n 1)"
  if [ -z "$glibc" ]; then
    fail "$2: no GLIBC symbol versions found"
  else
    echo "Highest GLIBC symbol version needed: GLIBC_$glibc (at most GLIBC_$max_glibc: Ubuntu 22.04)"
    [ "$(printf '%s\n' "$glibc" "$max_glibc" | sort -V | tail -n 1)" = "$max_glibc" ] ||
      fail "$2 needs GLIBC_$glibc, newer than $max_glibc"
  fi
}

# The libraries a GTK 3 program may expect on any desktop Linux: GTK/GDK,
# GLib/GObject/GIO, Pango, Cairo, GdkPixbuf, the X11 and Wayland client
# libraries, and the C library (libc, libm, the dynamic loader; libpthread,
# libdl and librt are part of glibc too).
allowed='^(libgtk-3|libgdk-3|libglib-2\.0|libgobject-2\.0|libgio-2\.0|libgmodule-2\.0|libgthread-2\.0'
allowed+='|libpango-1\.0|libpangocairo-1\.0|libpangoft2-1\.0|libcairo|libcairo-gobject|libgdk_pixbuf-2\.0'
allowed+='|libX11|libX[a-z0-9]+|libxcb[a-z0-9-]*|libwayland-(client|cursor|egl)'
allowed+='|libc|libm|libpthread|libdl|librt|ld-linux-x86-64)\.so\.[0-9.]+$'

echo "== $program"
check_libraries "$program" "$allowed" "part of the GTK 3 desktop stack or the C library"
references="$(version_references "$program")"
check_glibc "$references" "the program"
if grep -qE 'GLIBCXX_|CXXABI_|GCC_[0-9]' <<<"$references"; then
  fail "needs libstdc++ or libgcc_s symbols: $(grep -oE '(GLIBCXX|CXXABI|GCC)_[0-9.]+' <<<"$references" | sort -u | tr '\n' ' ')"
fi

if grep -aqF "MOXI Installer $version" "$program"; then
  echo "Version: MOXI Installer $version"
else
  fail "the program does not carry 'MOXI Installer $version'"
fi

echo "== The demo with this program"
if MOXI_INSTALLER="$program" "$root/scripts/demo-screenshots.sh" "$out"; then
  for page in 1-whats-up 2-welcome 3-licence 4-directories 5-continue-installation 6-installation-log; do
    [ -s "$out/$page.png" ] || fail "no screenshot $out/$page.png"
  done
  grep -qF "Mod installed successfully." "$out/log.txt" || fail "the demo's log has no successful installation"
  grep -qF "Simulate: " "$out/log.txt" || fail "the demo's log is not a simulated run"
else
  fail "the demo failed with status $?"
fi

echo "== $cli"
# The C library only: libc, libm and the dynamic loader.
c_library='^(libc|libm|ld-linux-x86-64)\.so\.[0-9.]+$'
check_libraries "$cli" "$c_library" "part of the C library"
check_glibc "$(version_references "$cli")" "the command-line program"
cli_version="$(env -u DISPLAY -u WAYLAND_DISPLAY "$cli" --version 2>&1)" || fail "--version failed: $cli_version"
[ "$cli_version" = "moxi-installer-cli $version" ] || fail "--version said '$cli_version'"
echo "Version: $cli_version"
# An installation without a display, from a sample release into a sample prefix.
sample="$(mktemp -d)"
"$root/scripts/make-sample-prefix.sh" "$sample/prefix" "$sample/release"
if (cd "$sample/release" && env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX="$sample/prefix" \
      "$cli" install --yes --log "$sample/log.html" >"$sample/out.txt" 2>&1); then
  grep -qF "Installation complete. Looks like everything worked ok." "$sample/out.txt" ||
    fail "the command-line installation did not complete"
  [ -f "$sample/prefix/drive_c/Games/The Sims 4/Game/Bin/d3d11.dll" ] || fail "the command-line installation left no DLL"
  echo "An installation into a sample prefix: done"
else
  fail "the command-line installation failed: $(tail -n 3 "$sample/out.txt")"
fi
rm -rf -- "$sample"

echo
if [ "$failures" -ne 0 ]; then
  echo "check_portable_linux: $failures check(s) failed" >&2
  exit 1
fi
echo "check_portable_linux: the portable program needs only the GTK 3 stack and glibc <= $max_glibc, and runs the demo;"
echo "  its command-line program needs only the C library and installs"
