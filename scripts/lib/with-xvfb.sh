#!/usr/bin/env bash
# Runs a command inside a private Xvfb server and stops the server afterwards.
# Usage: scripts/lib/with-xvfb.sh COMMAND [ARGS...]
set -euo pipefail

fifo_dir=$(mktemp -d)
trap 'rm -rf "$fifo_dir"' EXIT
mkfifo "$fifo_dir/display"

# -noreset: a server reset between clients made GTK fail to start now and then.
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1280x1024x24 3>"$fifo_dir/display" >/dev/null 2>&1 &
xvfb_pid=$!
read -r display_number <"$fifo_dir/display"
trap 'kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; rm -rf "$fifo_dir"' EXIT

export DISPLAY=":$display_number"
"$@"
