#!/usr/bin/env bash
# Builds both programs for release and writes the artefacts a player
# downloads to dist/:
#   moxi-installer-VERSION-windows-x64.zip      the Windows programs (the
#                                               wizard and the command line)
#                                               and README.txt
#   moxi-installer-VERSION-linux-x86_64.tar.gz  the portable Linux programs
#                                               and the same README.txt
#   SHA256SUMS                                  for `sha256sum -c SHA256SUMS`
# VERSION is the CMake project version (CMakeLists.txt). Each archive holds one
# folder, moxi-installer-VERSION-PLATFORM, with the files in it.
#
#   bash scripts/release.sh [--windows-build DIR] [--verify]
#
# Builds each program in a new, empty build folder: the Windows programs
# (the preset release: Release, against the cached static wxMSW) in
# build/release/windows, the portable Linux program (the preset portable:
# Release, static wxGTK, libstdc++ and libgcc) in build/release/linux.
#
#   --windows-build DIR
#       Ships the Windows programs of an existing build tree instead,
#       unchanged: scripts/test.sh passes build/windows, so that the zip
#       holds the very programs its tests ran. The tree must be up to date.
#   --verify
#       Then builds the release a second time, from a copy of the sources
#       under another path (build/verify/), in new build folders, and
#       compares both dist/ trees byte for byte. On a difference diffoscope
#       shows what differs, and the exit status is 1.
#
# Reproducible: the same sources give the same bytes, wherever they lie and
# whoever builds them. SOURCE_DATE_EPOCH, the caller's or else the time of
# the checked-out commit, is the engine's build date ("built on" in the
# log) and every time in the archives; outside a git checkout without
# SOURCE_DATE_EPOCH the build's own day and time are used. The programs
# hold no build path, user or host name, and no link time.
#
# Signed when a key is given: with MOXI_SIGN_PKCS12 and
# MOXI_SIGN_PASSWORD_FILE every Windows program is signed (osslsigncode,
# SHA-256; scripts/lib/sign.sh) before packing, so SHA256SUMS covers the
# signed programs. The signing time is SOURCE_DATE_EPOCH: an RSA key signs
# the same way every time, and --verify compares signed releases too.
# With MOXI_SIGN_TIMESTAMP_URL as well, a time-stamping server (RFC 3161)
# vouches for each signature's time, so that it stays valid after the
# certificate expires; a time stamp differs from run to run, so --verify
# then compares the Windows programs with their signatures removed (and the
# rest of the release byte for byte).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
source scripts/lib/presets.sh
source scripts/lib/sign.sh

log() { printf 'release: %s\n' "$*" >&2; }
die() { log "error: $*"; exit 1; }
usage="usage: scripts/release.sh [--windows-build DIR] [--verify]"

windows_build=""
verify=0
while [ $# -gt 0 ]; do
  case "$1" in
    --windows-build)
      [ $# -ge 2 ] || die "$usage"
      windows_build="$(realpath -m "$2")"
      shift 2 ;;
    --verify) verify=1; shift ;;
    *) die "$usage" ;;
  esac
done

if [ -n "$(git status --porcelain 2>/dev/null)" ]; then
  log "note: the work tree has changes that are not committed; the artefacts hold them"
fi

bash scripts/lib/setup.sh >&2
export_source_date
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  log "SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH ($(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S UTC'))"
  stamp="$SOURCE_DATE_EPOCH"
else
  log "no SOURCE_DATE_EPOCH and no git checkout: the programs and archives carry today's date"
  stamp="$(date +%s)"
fi
jobs=$(nproc)
release_root="$root/build/release"
dist="$root/dist"

# The programs each archive ships, as their build trees name them: the
# wizard (app/) and the command-line program (cli/).
windows_programs=(moxi-installer.exe moxi-installer-cli.exe)
linux_programs=(moxi-installer moxi-installer-cli)
# Where a build tree puts a program.
program_folder() {
  case "$1" in
    moxi-installer-cli*) echo cli ;;
    *) echo app ;;
  esac
}

# The project version, as CMake set it in a configured tree.
project_version() {
  sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt"
}

# --- the portable Linux program ----------------------------------------------
linux_build="$release_root/linux"
rm -rf -- "$linux_build"
log "building the portable Linux program in $linux_build"
configure_preset portable >&2
cmake --build --preset portable -j "$jobs" --target "${linux_programs[@]}" >&2
version="$(project_version "$linux_build")"
[ -n "$version" ] || die "no project version in $linux_build/CMakeCache.txt"

# --- the Windows programs ----------------------------------------------------
windows_targets=("${windows_programs[@]%.exe}")
if [ -z "$windows_build" ]; then
  windows_build="$release_root/windows"
  rm -rf -- "$windows_build"
  log "building the Windows programs in $windows_build"
  configure_preset release >&2
  cmake --build --preset release -j "$jobs" --target "${windows_targets[@]}" >&2
else
  log "taking the Windows programs of $windows_build"
  [ -f "$windows_build/CMakeCache.txt" ] || die "$windows_build is no configured build tree"
  grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$windows_build/CMakeCache.txt" ||
    die "$windows_build is not a Release build"
  grep -q '^MOXI_REPRODUCIBLE:BOOL=ON$' "$windows_build/CMakeCache.txt" ||
    die "$windows_build is not a reproducible build (configure it with the preset windows)"
  # Up to date: the programs are what their sources make now, and nothing
  # rebuilds them.
  pending="$(ninja -C "$windows_build" -n "${windows_targets[@]}")"
  grep -q 'no work to do' <<<"$pending" ||
    die "$windows_build is not up to date; build it (and run its tests) first"
fi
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

mkdir -m 0755 "$stage/$windows_name" "$stage/$linux_name"
install -m 0644 res/README-players.md "$stage/$windows_name/README.txt"
install -m 0644 res/README-players.md "$stage/$linux_name/README.txt"
for program in "${windows_programs[@]}"; do
  built="$windows_build/$(program_folder "$program")/$program"
  [ -f "$built" ] || die "no $built"
  install -m 0755 "$built" "$stage/$windows_name/$program"
done
for program in "${linux_programs[@]}"; do
  built="$linux_build/$(program_folder "$program")/$program"
  [ -f "$built" ] || die "no $built"
  install -m 0755 "$built" "$stage/$linux_name/$program"
done

time_stamped=0
if signing_requested; then
  if [ -n "${MOXI_SIGN_TIMESTAMP_URL:-}" ]; then
    time_stamped=1
    log "signing ${windows_programs[*]} with $MOXI_SIGN_PKCS12, time-stamped by $MOXI_SIGN_TIMESTAMP_URL"
  else
    log "signing ${windows_programs[*]} with $MOXI_SIGN_PKCS12 (no time stamp: valid until the certificate expires)"
  fi
  sign_programs "${windows_programs[@]/#/$stage/$windows_name/}"
else
  log "not signed: set MOXI_SIGN_PKCS12 and MOXI_SIGN_PASSWORD_FILE to sign the Windows programs"
  [ -z "${MOXI_SIGN_TIMESTAMP_URL:-}" ] || log "note: MOXI_SIGN_TIMESTAMP_URL is set, but there is nothing to time-stamp"
fi

# Same inputs, same archives: members in name order, one time for all,
# owner root, modes 0755 and 0644; strip-nondeterminism normalizes what zip
# and gzip would still take from the machine (extra fields, header times).
find "$stage" -exec touch -h -d "@$stamp" {} +
(cd "$stage" && find "$windows_name" -type f | LC_ALL=C sort |
  TZ=UTC zip -q -X -@ "$dist/$windows_name.zip")
tar -C "$stage" --format=gnu --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$stamp" \
  -cf - "$linux_name" | gzip -9 -n >"$dist/$linux_name.tar.gz"
strip-nondeterminism --timestamp "$stamp" "$dist/$windows_name.zip" "$dist/$linux_name.tar.gz" >&2
(cd "$dist" && sha256sum "$windows_name.zip" "$linux_name.tar.gz" >SHA256SUMS)

log "done:"
(cd "$dist" && ls -l "$windows_name.zip" "$linux_name.tar.gz" SHA256SUMS) >&2

[ "$verify" = 1 ] || exit 0

# --- the second build, compared ----------------------------------------------
# The sources as they are now, committed or not, under another path; the
# copy builds in build folders of its own, with the same SOURCE_DATE_EPOCH.
verify_root="$root/build/verify"
copy="$verify_root/moxi-installer-sources"
rm -rf -- "$verify_root"
mkdir -p "$copy"
log "verify: copying the sources to $copy"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # The files git knows or would add, as the work tree holds them.
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do
      if [ -e "$file" ] || [ -L "$file" ]; then printf '%s\0' "$file"; fi
    done | xargs -0 -r cp --parents -P -t "$copy"
else
  tar -C "$root" --exclude=./build --exclude=./dist -cf - . | tar -C "$copy" -xf -
fi
log "verify: the second release, built in $copy/build/release"
# No git checkout around the copy (the tree's own lies above it).
SOURCE_DATE_EPOCH="$stamp" GIT_CEILING_DIRECTORIES="$verify_root" bash "$copy/scripts/release.sh" >&2

# What a different path cannot show: the machine's name in a program (a
# name shorter than 6 letters would turn up among any program's bytes).
host="$(hostname 2>/dev/null || true)"
[ "${#host}" -ge 6 ] || host=""
leaks=0
for program in "$stage"/*/*; do
  for name in "$root" "$copy" ${host:+"$host"}; do
    if grep -qaF -- "$name" "$program"; then
      log "verify: ${program#"$stage"/} holds '$name'"
      leaks=1
    fi
  done
done

# Time-stamped signatures differ from run to run: then the releases are
# compared with the Windows programs' signatures removed.
first="$dist"
second="$copy/dist"
same="identical, byte for byte"
if [ "$time_stamped" = 1 ]; then
  first="$verify_root/comparable/first"
  second="$verify_root/comparable/second"
  comparable_release "$dist" "$first"
  comparable_release "$copy/dist" "$second"
  same="the same: the Windows programs without their time-stamped signatures, all else byte for byte"
fi
if diff -r "$first" "$second" >/dev/null; then
  log "verify: the two releases are $same:"
  (cd "$dist" && cat SHA256SUMS) >&2
  exit "$leaks"
fi
report="$verify_root/diffoscope.txt"
log "verify: the two releases differ; diffoscope's report (all of it in $report):"
diffoscope --exclude-directory-metadata=recursive --text "$report" "$first" "$second" >/dev/null 2>&1 || true
head -n 200 "$report" >&2
exit 1
