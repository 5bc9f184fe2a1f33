#!/usr/bin/env bash
# Makes a sample Wine prefix with "The Sims 4" in it, for demos and manual
# runs of the Linux build: the files the installer reads in a prefix, no
# Wine needed and nothing of it ever runs.
#
#   scripts/make-sample-prefix.sh PREFIX [RELEASE]
#
# PREFIX (absent, empty, or a sample prefix made before, which is remade):
#   system.reg                 the game's "Install Dir" = C:\Games\The Sims 4\
#   dosdevices/                c: -> ../drive_c, z: -> /
#   drive_c/Games/The Sims 4/Game/Bin/TS4_x64.exe
#   drive_c/users/steamuser/Documents/Electronic Arts/The Sims 4/Mods/
#   drive_c/windows/system32/  the twelve libraries MOXI needs, as the
#                              headers of x64 DLLs
# RELEASE, when given, gets a MOXI release to install from (same rules):
#   d3d11.dll (x64 DLL headers), MOXI/Settings.ini, MOXI Mod/moxi.ts4script
#
# Then run the installer in the release folder with the prefix named:
#   cd RELEASE && WINEPREFIX=PREFIX moxi-installer --mode install
# Detection fills both folder fields and the installation goes through.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: scripts/make-sample-prefix.sh PREFIX [RELEASE]" >&2
  exit 2
fi

marker=.moxi-sample

# Makes the folder empty and marks it, unless it holds something this
# script did not make.
fresh_folder() {
  local folder="$1"
  if [ -e "$folder" ] && [ ! -e "$folder/$marker" ] && [ -n "$(ls -A "$folder" 2>/dev/null)" ]; then
    echo "make-sample-prefix.sh: $folder is not empty and not made by this script; not touching it" >&2
    exit 1
  fi
  rm -rf -- "$folder"
  mkdir -p "$folder"
  : >"$folder/$marker"
}

# The headers of a Windows x64 DLL: DOS header pointing at the PE header,
# machine x86-64, characteristics executable | large-address-aware | DLL,
# and an empty PE32+ optional header.
write_x64_dll() {
  mkdir -p "$(dirname "$1")"
  {
    printf 'MZ'; head -c 58 /dev/zero; printf '\x40\x00\x00\x00'
    printf 'PE\x00\x00\x64\x86\x00\x00'; head -c 12 /dev/zero; printf '\xf0\x00\x22\x20'
    printf '\x0b\x02'; head -c 238 /dev/zero
  } >"$1"
}

prefix="$1"
fresh_folder "$prefix"

cat >"$prefix/system.reg" <<'EOF'
WINE REGISTRY Version 2
;; All keys relative to REGISTRY\\Machine

#arch=win64

[Software\\Maxis\\The Sims 4] 1700000000
#time=1da0b8e5c1b2a00
"Install Dir"="C:\\Games\\The Sims 4\\"
"Locale"="en_US"

EOF

mkdir -p "$prefix/dosdevices"
ln -s ../drive_c "$prefix/dosdevices/c:"
ln -s / "$prefix/dosdevices/z:"

game="$prefix/drive_c/Games/The Sims 4"
mkdir -p "$game/Game/Bin"
printf 'MZ' >"$game/Game/Bin/TS4_x64.exe"
mkdir -p "$prefix/drive_c/users/Public/Documents"
mkdir -p "$prefix/drive_c/users/steamuser/Documents/Electronic Arts/The Sims 4/Mods"

for library in dbghelp.dll kernel32.dll msvcrt.dll shell32.dll user32.dll ws2_32.dll \
  dwmapi.dll gdi32.dll ole32.dll windowscodecs.dll D3DCompiler_47.dll; do
  write_x64_dll "$prefix/drive_c/windows/system32/$library"
done

if [ $# -eq 2 ]; then
  release="$2"
  fresh_folder "$release"
  write_x64_dll "$release/d3d11.dll"
  mkdir -p "$release/MOXI" "$release/MOXI Mod"
  printf '[moxi]\n' >"$release/MOXI/Settings.ini"
  printf 'PK' >"$release/MOXI Mod/moxi.ts4script"
fi
