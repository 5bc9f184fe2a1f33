#!/usr/bin/env bash
# Runs a Windows program under Wine in the project's private prefix; the
# cross-build uses it as CMAKE_CROSSCOMPILING_EMULATOR, so `ctest` runs the
# test exes through it.
#   scripts/lib/wine-run.sh prog.exe [args...]
#   scripts/lib/wine-run.sh --prepare            # only create the prefix
#   scripts/lib/wine-run.sh --prefix             # print the prefix's path
#   scripts/lib/wine-run.sh --wineserver -k      # wineserver of the prefix
#
# The prefix (${MOXI_WINEPREFIX:-/var/cache/moxi-installer/wineprefix}) is
# created on first use and again whenever the Wine version changes. Test runs
# go through scripts/lib/wine-session.sh, which starts Wine's processes so that
# none of them holds ctest's pipes.
set -euo pipefail

export WINEPREFIX="${MOXI_WINEPREFIX:-/var/cache/moxi-installer/wineprefix}"
# Wine's own messages off: tests compare what programs print. To see what
# Wine says, name channels in MOXI_WINEDEBUG (e.g. -all,err+module).
export WINEDEBUG="${MOXI_WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml="    # no Mono/Gecko install prompts
# A test's own overrides (Wine reads them from the Unix environment that a
# process starts with, and its child processes inherit that one).
if [ -n "${MOXI_WINEDLLOVERRIDES:-}" ]; then
  WINEDLLOVERRIDES="$WINEDLLOVERRIDES;$MOXI_WINEDLLOVERRIDES"
fi

case "$WINEPREFIX" in
  /?*) ;;
  *) echo "wine-run.sh: WINEPREFIX must be an absolute path: $WINEPREFIX" >&2; exit 1 ;;
esac
stamp="$WINEPREFIX/.moxi-prefix"
wine_version="$(wine --version 2>/dev/null)"

if [ "$(cat "$stamp" 2>/dev/null)" != "$wine_version" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  exec 9>"$WINEPREFIX.lock"              # parallel ctest runs create it once
  flock 9
  if [ "$(cat "$stamp" 2>/dev/null)" != "$wine_version" ]; then
    echo "wine-run.sh: creating Wine prefix $WINEPREFIX" >&2
    rm -rf -- "$WINEPREFIX"
    # wineboot points Documents, Desktop etc. at $HOME: give it a throwaway one
    # and turn those links into real folders, so nothing outside the prefix
    # is ever written.
    tmp_home="$(mktemp -d)"
    HOME="$tmp_home" wineboot -i </dev/null >/dev/null 2>&1
    # Without a window manager Wine waits 2 s for each hidden window.
    HOME="$tmp_home" wine reg add 'HKCU\Software\Wine\X11 Driver' \
      /v Managed /t REG_SZ /d N /f </dev/null >/dev/null 2>&1
    # Each Wine session would start winemenubuilder, which writes menu and
    # MIME folders into the caller's real $HOME.
    HOME="$tmp_home" wine reg delete \
      'HKLM\Software\Microsoft\Windows\CurrentVersion\RunServices' \
      /v winemenubuilder /f </dev/null >/dev/null 2>&1
    # Let this wineserver end: one started without DISPLAY keeps Wine's
    # desktop on its null driver for as long as it lives.
    wineserver -w
    find "$WINEPREFIX/drive_c/users" -mindepth 2 -maxdepth 2 -type l \
      -exec sh -c 'rm -f "$1" && mkdir "$1"' sh {} \;
    rm -rf -- "$tmp_home"
    printf '%s\n' "$wine_version" >"$stamp"
  fi
  exec 9>&-
fi

case "${1:-}" in
  --prepare) exit 0 ;;
  --prefix) printf '%s\n' "$WINEPREFIX"; exit 0 ;;
  --wineserver) shift; exec wineserver "$@" ;;
esac
exec wine "$@"
