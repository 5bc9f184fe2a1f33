#!/usr/bin/env bash
# Sets up the machine, builds the native program and starts it. Arguments are
# passed to the program (for example --simulate or --mode install).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh >&2
cmake -S . -B build/linux -G Ninja -DCMAKE_BUILD_TYPE=Debug >&2
cmake --build build/linux -j "$(nproc)" --target moxi-installer >&2
exec build/linux/app/moxi-installer "$@"
