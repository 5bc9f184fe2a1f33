# Builds a static wxWidgets 3.2.2 from Debian's source package and installs it
# into a cache prefix outside the work tree. Sourced by scripts/lib/build-wxmsw.sh
# (the Windows cross-build's wxMSW) and scripts/lib/build-wxgtk.sh (the portable
# Linux program's wxGTK), which set, before calling wx_build:
#   wx_port            the port's name for messages and the stamp ("wxMSW")
#   wx_host            the triplet the library is built for
#   prefix             the install prefix (a cache folder)
#   build_root         the scratch folder for source and objects
#   configure_args     configure's arguments, --prefix among them
#   configure_env      VAR=value settings given to configure that stay out of
#                      the stamp (the cross compilers the triplet implies)
#   required_tools     commands that must be on PATH
#   required_features  setup.h switches that must be 1
#   required_libs      file names that must be in $prefix/lib
#
# A finished install is marked by $prefix/.complete, written last, which
# records the configure arguments. When the stamp is present and matches, the
# build returns at once; otherwise it wipes any half-done prefix and build
# folder and builds again. Progress goes to stderr, compiler output to logs in
# the build folder; the prefix is printed as the last line of stdout.

src_package=wxwidgets3.2
src_version=3.2.2

log() { printf '%s: %s\n' "$(basename "$0" .sh)" "$*" >&2; }
die() { log "error: $*"; exit 1; }

# Written as the stamp: a change to the recipe invalidates the cache.
stamp_text() {
  printf '%s %s (%s source package) for %s\n' "$wx_port" "$src_version" "$src_package" "$wx_host"
  printf '%s\n' "${configure_args[@]}"
}

install_complete() {
  local stamp="$prefix/.complete"
  [ -f "$stamp" ] && [ -x "$prefix/bin/wx-config" ] &&
    [ "$(cat "$stamp")" = "$(stamp_text)" ]
}

# Refuses prefixes and build folders that are relative, /, or inside the
# work tree (a rebuild deletes both).
check_cache_dirs() {
  local script_dir work_tree dir probe real
  script_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  work_tree="$(cd "$script_dir/.." && pwd -P)"
  for dir in "$prefix" "$build_root"; do
    case "$dir" in
      /*) ;;
      *) die "'$dir' must be an absolute path" ;;
    esac
    # Resolve the deepest existing ancestor to catch symlinks into the tree.
    probe="$dir"
    while [ ! -d "$probe" ]; do probe="$(dirname "$probe")"; done
    real="$(cd "$probe" && pwd -P)"
    [ "$real" != / ] || [ "$probe" != "$dir" ] || die "refusing to use / as '$dir'"
    case "$real/" in
      "$work_tree"/*) die "'$dir' lies inside the work tree $work_tree; use a cache folder outside it" ;;
    esac
  done
  [ "$prefix" != "$build_root" ] || die "prefix and build folder must differ"
}

# Creates a folder, asking sudo only if the parent is not writable.
make_dir() {
  mkdir -p "$1" 2>/dev/null && return 0
  [ ${#sudo_cmd[@]} -gt 0 ] || die "cannot create $1"
  "${sudo_cmd[@]}" mkdir -p "$1"
  "${sudo_cmd[@]}" chown "$(id -u):$(id -g)" "$1"
}

# Prints the URI and the options ("[signed-by=...]" etc.) of the deb entry
# for the bookworm main archive, from one-line .list or deb822 .sources files.
find_bookworm_archive() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk '
      $1 == "deb" {
        opts = ""; i = 2
        if ($2 ~ /^\[/) {
          while (i <= NF) { opts = opts (opts ? " " : "") $i; if ($i ~ /\]$/) break; i++ }
          i++
        }
        uri = $i; suite = $(i + 1)
        for (j = i + 2; j <= NF; j++)
          if (suite == "bookworm" && $j == "main") { print uri "\t" opts; exit }
      }' "$f"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk '
      function flush() {
        if (types ~ /(^| )deb( |$)/ && suites ~ /(^| )bookworm( |$)/ &&
            comps ~ /(^| )main( |$)/ && enabled != "no" && uri != "")
          { print uri "\t" (key != "" ? "[signed-by=" key "]" : ""); found = 1; exit }
        types = suites = comps = uri = key = enabled = ""
      }
      /^[ \t]*$/ { flush(); next }
      /^#/ { next }
      {
        field = tolower($1); sub(/:$/, "", field)
        value = $0; sub(/^[^:]*:[ \t]*/, "", value)
        if (field == "types") types = value
        else if (field == "suites") suites = value
        else if (field == "components") comps = value
        else if (field == "uris") { split(value, u, /[ \t]+/); uri = u[1] }
        else if (field == "signed-by") key = value
        else if (field == "enabled") enabled = tolower(value)
      }
      END { if (!found) flush() }' "$f"
  done
}

# Fetches and unpacks the source package into $build_root; sets src_dir.
fetch_source() {
  local entry uri opts line
  if ! apt-cache showsrc "$src_package" 2>/dev/null | grep -q "^Package: $src_package\$"; then
    if ! grep -Eqs '^[[:space:]]*deb-src[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list &&
       ! grep -Eqis '^[[:space:]]*Types:.*deb-src' /etc/apt/sources.list.d/*.sources; then
      entry="$(find_bookworm_archive | head -n 1)"
      uri="${entry%%$'\t'*}"
      opts="${entry#*$'\t'}"
      if [ -z "$uri" ]; then
        die "apt's sources have no usable 'deb' entry for bookworm main to pair a source entry with; add a 'deb-src' entry for bookworm main (the same URI as your 'deb' entry, in /etc/apt/sources.list or a .sources file with 'Types: deb deb-src'), then run this script again"
      fi
      # The options (signed-by) must match the deb entry, or apt rejects the pair.
      line="deb-src ${opts:+$opts }$uri bookworm main"
      log "adding '$line' to /etc/apt/sources.list.d/moxi-deb-src.list"
      printf '# Added by the MOXI Installer build (scripts/lib/wx-build.sh) for apt-get source.\n%s\n' "$line" |
        "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/moxi-deb-src.list >/dev/null
    fi
    log "apt-get update"
    "${sudo_cmd[@]}" apt-get update -q >&2
  fi

  log "fetching the $src_package source package into $build_root"
  (cd "$build_root" && apt-get source -q "$src_package" >&2)

  src_dir="$(find "$build_root" -mindepth 1 -maxdepth 1 -type d -name "${src_package%3.2}*-$src_version*" | head -n 1)"
  if [ -z "$src_dir" ] || [ ! -x "$src_dir/configure" ]; then
    die "no unpacked $src_package $src_version source with a configure script in $build_root"
  fi
  log "source: $src_dir"
}

# Runs a command with its output in a log file; on failure shows the end of it.
run_logged() {
  local name="$1"; shift
  local logfile="$build_root/$name.log"
  local start=$SECONDS
  log "$name (log: $logfile)"
  if ! "$@" >"$logfile" 2>&1; then
    tail -n 40 "$logfile" >&2
    die "$name failed; see $logfile"
  fi
  log "$name done in $((SECONDS - start)) s"
}

# The install has the libraries and switches the program needs.
check_install() {
  local lib setup_h feature
  [ -x "$prefix/bin/wx-config" ] || die "make install left no $prefix/bin/wx-config"
  for lib in "${required_libs[@]}"; do
    [ -f "$prefix/lib/$lib" ] || die "missing $prefix/lib/$lib"
  done
  setup_h="$(find "$prefix/lib/wx/include" -path '*/wx/setup.h' | head -n 1)"
  [ -n "$setup_h" ] || die "no setup.h under $prefix/lib/wx/include"
  for feature in "${required_features[@]}"; do
    grep -Eq "^#define $feature +1\b" "$setup_h" ||
      die "$feature is not enabled in $setup_h; the configure flags need fixing"
  done
  "$prefix/bin/wx-config" --prefix="$prefix" --libs html,core,base >/dev/null ||
    die "wx-config --libs html,core,base fails"
}

wx_build() {
  local tool obj_dir start=$SECONDS
  if install_complete; then
    echo "$prefix"
    return 0
  fi

  check_cache_dirs
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || die "not root and no sudo: cannot run apt-get"
    sudo_cmd=(sudo)
  fi
  for tool in "${required_tools[@]}" dpkg-source make; do
    command -v "$tool" >/dev/null ||
      die "$tool not found; run scripts/lib/setup.sh first"
  done

  # One build at a time per prefix; a second caller waits and then finds the
  # finished install.
  make_dir "$(dirname "$prefix")"
  exec 9>"$prefix.lock"
  if ! flock -n 9; then
    log "another build of $prefix is running; waiting for it"
    flock 9
  fi
  if install_complete; then
    echo "$prefix"
    return 0
  fi

  if [ -e "$prefix" ] || [ -e "$build_root" ]; then
    log "removing incomplete $prefix and $build_root"
  fi
  rm -rf -- "$prefix" "$build_root"
  make_dir "$build_root"
  make_dir "$prefix"

  fetch_source

  obj_dir="$build_root/build"
  mkdir -p "$obj_dir"
  cd "$obj_dir"
  run_logged configure "$src_dir/configure" "${configure_args[@]}" "${configure_env[@]}"
  run_logged make make -j"$(nproc)"
  run_logged install make install

  check_install
  stamp_text >"$prefix/.complete"
  cd /
  rm -rf -- "$build_root"
  log "$wx_port installed in $prefix ($(du -sh "$prefix" | cut -f1)) in $((SECONDS - start)) s"
  echo "$prefix"
}
