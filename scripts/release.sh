#!/usr/bin/env bash
# Builds both programs for release and writes the artefacts a player
# downloads to dist/:
#   moxi-installer-VERSION-windows-x64.zip      the exe and README.txt
#   moxi-installer-VERSION-linux-x86_64.tar.gz  the portable Linux program
#                                               and the same README.txt
#   SHA256SUMS                                  for `sha256sum -c SHA256SUMS`
# VERSION is the CMake project version (CMakeLists.txt). Each archive holds one
# folder, moxi-installer-VERSION-PLATFORM, with the files in it.
#
#   bash scripts/release.sh
#       Builds each program in a new, empty build folder: the Windows exe
#       (the preset release: Release, against the cached static wxMSW) in
#       build/release/windows, the portable Linux program (the preset
#       portable: Release, static wxGTK, libstdc++ and libgcc;
#       scripts/lib/build-wxgtk.sh) in build/release/linux.
#
#   bash scripts/release.sh --windows-build DIR
#       Ships the exe of an existing Windows build tree instead, unchanged:
#       scripts/test.sh passes build/windows, so that the zip holds the very
#       exe its tests ran. The tree must be up to date.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
source scripts/lib/presets.sh

log() { printf 'release: %s\n' "$*" >&2; }
die() { log "error: $*"; exit 1; }

windows_build=""
case "${1:-}" in
  "") ;;
  --windows-build)
    [ $# -eq 2 ] || die "usage: scripts/release.sh [--windows-build DIR]"
    windows_build="$(realpath -m "$2")" ;;
  *) die "usage: scripts/release.sh [--windows-build DIR]" ;;
esac

if [ -n "$(git status --porcelain 2>/dev/null)" ]; then
  log "note: the work tree has changes that are not committed; the artefacts hold them"
fi

bash scripts/lib/setup.sh >&2
jobs=$(nproc)
release_root="$root/build/release"
dist="$root/dist"

# The project version, as CMake set it in a configured tree.
project_version() {
  sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt"
}

# --- the portable Linux program ----------------------------------------------
linux_build="$release_root/linux"
rm -rf -- "$linux_build"
log "building the portable Linux program in $linux_build"
configure_preset portable -B "$linux_build" >&2
cmake --build "$linux_build" -j "$jobs" --target moxi-installer >&2
linux_program="$linux_build/app/moxi-installer"
version="$(project_version "$linux_build")"
[ -n "$version" ] || die "no project version in $linux_build/CMakeCache.txt"

# --- the Windows exe ---------------------------------------------------------
if [ -z "$windows_build" ]; then
  windows_build="$release_root/windows"
  rm -rf -- "$windows_build"
  log "building the Windows exe in $windows_build"
  configure_preset release -B "$windows_build" >&2
  cmake --build "$windows_build" -j "$jobs" --target moxi-installer >&2
else
  log "taking the Windows exe of $windows_build"
  [ -f "$windows_build/CMakeCache.txt" ] || die "$windows_build is no configured build tree"
  grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$windows_build/CMakeCache.txt" ||
    die "$windows_build is not a Release build"
  # Up to date: the exe is what its sources make now, and nothing rebuilds it.
  pending="$(ninja -C "$windows_build" -n moxi-installer)"
  grep -q 'no work to do' <<<"$pending" ||
    die "$windows_build is not up to date; build it (and run its tests) first"
fi
windows_exe="$windows_build/app/moxi-installer.exe"
[ -f "$windows_exe" ] || die "no $windows_exe"
windows_version="$(project_version "$windows_build")"
[ "$windows_version" = "$version" ] ||
  die "the Windows build has version $windows_version, the Linux build $version"

# --- the archives ------------------------------------------------------------
log "packing version $version into $dist"
stage="$release_root/stage"
rm -rf -- "$stage" "$dist"
mkdir -p "$stage" "$dist"
windows_name="moxi-installer-$version-windows-x64"
linux_name="moxi-installer-$version-linux-x86_64"

mkdir "$stage/$windows_name" "$stage/$linux_name"
install -m 0644 res/README-players.md "$stage/$windows_name/README.txt"
install -m 0755 "$windows_exe" "$stage/$windows_name/moxi-installer.exe"
install -m 0644 res/README-players.md "$stage/$linux_name/README.txt"
install -m 0755 "$linux_program" "$stage/$linux_name/moxi-installer"

# Same inputs, same archives: fixed order, owner and dates.
stamp="$(git log -1 --format=%ct 2>/dev/null || date +%s)"
find "$stage" -exec touch -h -d "@$stamp" {} +
(cd "$stage" && TZ=UTC zip -q -X "$dist/$windows_name.zip" \
  "$windows_name/README.txt" "$windows_name/moxi-installer.exe")
tar -C "$stage" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$stamp" \
  -cf - "$linux_name" | gzip -9 -n >"$dist/$linux_name.tar.gz"
(cd "$dist" && sha256sum "$windows_name.zip" "$linux_name.tar.gz" >SHA256SUMS)

log "done:"
(cd "$dist" && ls -l "$windows_name.zip" "$linux_name.tar.gz" SHA256SUMS) >&2
