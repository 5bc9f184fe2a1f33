#!/usr/bin/env bash
# Installs every Debian package the project needs. Safe to run again: it only
# calls apt-get when a package is missing.
set -euo pipefail

packages=(
  # native build
  build-essential cmake ninja-build pkg-config
  libwxgtk3.2-dev libgtest-dev googletest
  # GUI tests and screenshots
  xvfb xauth xdotool imagemagick fonts-liberation fonts-dejavu-core
  # Windows cross-build and its tests
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64
  wine wine64 fonts-wine
  # fetching and unpacking the wxWidgets source package
  dpkg-dev
  # the static wxGTK of the portable Linux program
  libgtk-3-dev
  # the release archives and their checks (the resource reader is Python)
  zip unzip python3
  # fuzzing the engine's file readers: clang with libFuzzer and the
  # sanitizers' runtimes, llvm-symbolizer for readable reports
  clang-14 libclang-rt-14-dev llvm-14
  # kept libraries: the command-line program's arguments, the Linux
  # launchers' game files (YAML, JSON)
  libcli11-dev libyaml-cpp-dev nlohmann-json3-dev
  # killing a program part way from outside (strace's fault injection,
  # pkill) in the tests of an interrupted installation
  strace procps
  # reproducible, signed releases and their checks
  strip-nondeterminism diffoscope-minimal osslsigncode openssl
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
