# Sourced by the scripts that start Wine's long-lived processes.

# Runs a command with stdin, stdout and stderr on /dev/null and every other
# descriptor closed (a lock's too), so that anything it leaves running (a
# wineserver, Wine's service processes) holds nothing of ours or of a test
# runner's: ctest would wait for ever for a pipe such a process keeps open.
detached() {
  (
    for fd in /proc/"$BASHPID"/fd/*; do
      fd="${fd##*/}"
      if [ "$fd" -gt 2 ] 2>/dev/null; then eval "exec $fd>&-"; fi
    done
    exec "$@" </dev/null >/dev/null 2>&1
  )
}
