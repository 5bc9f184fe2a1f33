#!/usr/bin/env bash
# Builds the Windows exe (as scripts/test.sh does: cross-compiled against the
# cached static wxWidgets) and runs it under Wine in a private prefix,
# ${MOXI_WINEPREFIX:-/var/cache/moxi-installer/wineprefix-run}:
#
#   bash scripts/run-windows.sh [ARGS...]
#       On your desktop (DISPLAY set): the program with these arguments (for
#       example --simulate or --mode install), in the current folder, which
#       is where it looks for a MOXI release.
#
#   bash scripts/run-windows.sh --screenshots [FOLDER]
#       Headless (also the choice when DISPLAY is not set): a simulated
#       installation on a private Xvfb against a sample game put into the
#       prefix (registry value, game folder, Documents), clicked through as a
#       user would; a PNG of every page goes to FOLDER (default
#       build/windows-screenshots); the last one shows the log.
#
# MOXI_WINDOWS_BUILD names the build tree (default build/windows).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
export MOXI_WINEPREFIX="${MOXI_WINEPREFIX:-/var/cache/moxi-installer/wineprefix-run}"
wine_run="$root/scripts/lib/wine-run.sh"
build="$(realpath -m "${MOXI_WINDOWS_BUILD:-$root/build/windows}")"
exe="$build/app/moxi-installer.exe"

# --- build --------------------------------------------------------------------
# In the tree's root; the program then runs in the caller's folder.
(
  cd "$root"
  source scripts/lib/presets.sh
  bash scripts/lib/setup.sh >&2
  configure_preset windows --fresh -B "$build" >&2
)
cmake --build "$build" -j "$(nproc)" --target moxi-installer moxi_probe >&2

# --- run ----------------------------------------------------------------------
if [ "${1:-}" = --screenshots ] || [ -z "${DISPLAY:-}" ]; then
  [ "${1:-}" = --screenshots ] && shift
  out="$(realpath -m "${1:-$root/build/windows-screenshots}")"
  exec "$root/scripts/lib/with-xvfb.sh" "$root/scripts/lib/wine-session.sh" \
    "$root/scripts/lib/windows-screenshots.sh" "$build" "$out"
fi
exec "$wine_run" "$exe" "$@"
