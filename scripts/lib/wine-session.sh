#!/usr/bin/env bash
# Runs a command inside one Wine session of the project's private prefix:
#   scripts/lib/with-xvfb.sh scripts/lib/wine-session.sh ctest --test-dir build/windows
#
# Before the command: the prefix is created if needed, then the wineserver and
# Wine's service processes (services, plugplay, rpcss, the desktop process)
# are started with every file descriptor closed. Started later by the first
# test, they would inherit ctest's output pipe and ctest would wait for them
# for ever; started anew for every test, each test would pay about 3 s.
# It also links drive T: to a fresh folder on another Linux file system
# (/dev/shm) and names it in MOXI_WINE_TMPFS_DRIVE for the tests; as root,
# drive S: to a small tmpfs (MOXI_WINE_SMALL_DRIVE) and a folder that
# refuses changes (MOXI_WINE_REFUSING_FOLDER).
# After the command (also on failure or interruption): `wineserver -k`, and
# the drive goes again.
#
# DISPLAY must be set (start it inside scripts/lib/with-xvfb.sh): the session's
# desktop process stays on the display it was started with, and one started
# without a display makes every later window fail.
set -euo pipefail

if [ $# -eq 0 ]; then
  echo "usage: scripts/lib/wine-session.sh COMMAND [ARGS...]" >&2
  exit 2
fi
if [ -z "${DISPLAY:-}" ]; then
  echo "wine-session.sh: DISPLAY is not set; run it inside scripts/lib/with-xvfb.sh" >&2
  exit 2
fi

lib="$(cd "$(dirname "$0")" && pwd)"
wine_run="$lib/wine-run.sh"
source "$lib/detached.sh"

"$wine_run" --prepare
prefix="$("$wine_run" --prefix)"

# A drive on another Linux file system than drive C: (which lies in the
# prefix): Wine refuses renames between drives only across Linux file
# systems, so only such a drive shows how a move across volumes goes. Wine
# reads dosdevices/ when its session starts: link it before.
drive_letter=t
drive_link="$prefix/dosdevices/$drive_letter:"
drive_dir=""
if [ -d /dev/shm ] && [ -w /dev/shm ] &&
   [ "$(stat -c %d /dev/shm)" != "$(stat -c %d "$prefix/drive_c")" ] &&
   { [ ! -e "$drive_link" ] && [ ! -L "$drive_link" ] ||
     [[ "$(readlink "$drive_link")" == /dev/shm/moxi-wine-drive.* ]]; }; then
  stale="$(readlink "$drive_link" || true)"        # left by a killed session
  [ -z "$stale" ] || rm -rf -- "$stale"
  drive_dir="$(mktemp -d /dev/shm/moxi-wine-drive.XXXXXX)"
  ln -sfn "$drive_dir" "$drive_link"
  export MOXI_WINE_TMPFS_DRIVE="${drive_letter^^}"
fi

# For failures that change nothing: drive S:, a 256 KiB tmpfs that runs
# full (MOXI_WINE_SMALL_DRIVE), and a folder that refuses every new entry,
# as Windows Security's Controlled folder access or an antivirus refuses
# Documents (MOXI_WINE_REFUSING_FOLDER, a Linux path). Both need root
# (mount, chattr +i); without it the tests that need them skip.
small_letter=s
small_link="$prefix/dosdevices/$small_letter:"
small_dir=""
refusing_dir=""
if [ "$(id -u)" = 0 ] && [ ! -e "$small_link" ] && [ ! -L "$small_link" ]; then
  small_dir="$(mktemp -d /tmp/moxi-wine-small.XXXXXX)"
  if mount -t tmpfs -o size=256k tmpfs "$small_dir" 2>/dev/null; then
    ln -sfn "$small_dir" "$small_link"
    export MOXI_WINE_SMALL_DRIVE="${small_letter^^}"
  else
    rmdir -- "$small_dir"
    small_dir=""
  fi
fi
if [ "$(id -u)" = 0 ]; then
  refusing_dir="$(mktemp -d /var/tmp/moxi-wine-refusing.XXXXXX)"
  if chattr +i "$refusing_dir" 2>/dev/null; then
    export MOXI_WINE_REFUSING_FOLDER="$refusing_dir"
  else
    rmdir -- "$refusing_dir"
    refusing_dir=""
  fi
fi

# A documents folder that is a link to a nearly full second drive: a Unix
# symbolic link to a folder on drive S: (Wine makes no junctions), named in
# MOXI_WINE_LINK_TO_SMALL_DRIVE (a Linux path).
small_drive_link=""
if [ -n "$small_dir" ]; then
  mkdir -p "$small_dir/Linked Documents"
  small_drive_link="$(mktemp -u /tmp/moxi-wine-linked.XXXXXX)"
  ln -s "$small_dir/Linked Documents" "$small_drive_link"
  export MOXI_WINE_LINK_TO_SMALL_DRIVE="$small_drive_link"
fi

stop_session() {
  "$wine_run" --wineserver -k >/dev/null 2>&1 || true
  if [ -n "$drive_dir" ]; then
    rm -f -- "$drive_link"
    rm -rf -- "$drive_dir"
  fi
  if [ -n "$small_dir" ]; then
    rm -f -- "$small_link"
    umount "$small_dir" 2>/dev/null || umount -l "$small_dir" 2>/dev/null || true
    rmdir -- "$small_dir" 2>/dev/null || true
  fi
  if [ -n "$refusing_dir" ]; then
    chattr -i "$refusing_dir" 2>/dev/null || true
    rm -rf -- "$refusing_dir"
  fi
  if [ -n "$small_drive_link" ]; then
    rm -f -- "$small_drive_link"
  fi
}
trap stop_session EXIT
trap 'exit 130' INT TERM

detached "$wine_run" --wineserver -p
detached "$wine_run" cmd /c exit
# The desktop process (explorer.exe /desktop) starts with the first window.
detached "$wine_run" rundll32.exe user32.dll,GetDesktopWindow

"$@"
