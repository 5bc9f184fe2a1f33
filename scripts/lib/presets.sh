# Configuring a build tree from CMakePresets.json. Sourced by the commands,
# which run from the tree's root:
#
#   configure_preset PRESET [CMAKE ARGUMENTS...]   (e.g. --fresh, -B DIR)
#
# First it sets what the presets take from the environment, the values that
# depend on the machine: the prefix of the static wxWidgets a preset links
# (built once and cached: scripts/lib/build-wxmsw.sh, build-wxgtk.sh), and
# for the programs that ship, the sources' date (export_source_date).

# SOURCE_DATE_EPOCH, the time every date in a release comes from: the
# caller's, else the time of the checked-out commit. Outside a git checkout
# it stays unset, and the programs carry the day they were built.
export_source_date() {
  local epoch
  if [ -z "${SOURCE_DATE_EPOCH:-}" ] &&
     [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ] &&
     epoch="$(git log -1 --format=%ct 2>/dev/null)" && [ -n "$epoch" ]; then
    export SOURCE_DATE_EPOCH="$epoch"
  fi
}

configure_preset() {
  local preset="$1"
  shift
  case "$preset" in
    windows | release)
      MOXI_WXMSW_PREFIX="$(bash scripts/lib/build-wxmsw.sh | tail -n 1)"
      export MOXI_WXMSW_PREFIX
      export_source_date ;;
    portable)
      MOXI_WXGTK_PREFIX="$(bash scripts/lib/build-wxgtk.sh | tail -n 1)"
      export MOXI_WXGTK_PREFIX
      export_source_date ;;
  esac
  cmake --preset "$preset" "$@"
}
