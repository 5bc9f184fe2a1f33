#!/usr/bin/env bash
# Builds a static wxMSW 3.2.2 for x86_64-w64-mingw32 from Debian's source
# package and installs it into a cache prefix outside the work tree, where the
# Windows cross-build (cmake/toolchain-mingw-w64-x86_64.cmake) finds it.
#
#   scripts/lib/build-wxmsw.sh            # prints the prefix as the last stdout line
#   MOXI_WXMSW_PREFIX=/opt/wx scripts/lib/build-wxmsw.sh
#
# Cached: rebuilt only when the prefix lacks a stamp matching the configure
# arguments below (about 11 minutes on 2 cores). The build itself is shared
# with scripts/lib/build-wxgtk.sh: scripts/lib/wx-build.sh.
set -euo pipefail

wx_port=wxMSW
wx_host=x86_64-w64-mingw32
prefix="${MOXI_WXMSW_PREFIX:-/var/cache/moxi-installer/wxmsw-3.2.2}"
build_root="${MOXI_WXMSW_BUILDDIR:-/var/cache/moxi-installer/build-wxmsw}"

# wxMSW with just what the installer uses. --disable-all-features switches off
# every optional component, so each one the program (or another enabled one)
# depends on is listed. Dependencies configure does not resolve by itself:
#   treectrl  - without it wxDirDialog is dropped without a word
#   geometry  - needed by graphics_ctx
#   menus     - wxUSE_MENUS=0 does not compile on MSW
#   fontenum  - needed by wxHtml
#   filedlg   - wxDirDialog refers to wxFileSelectorDefaultWildcardStr
# The Debian (dfsg) tarball has no bundled zlib/png/jpeg/tiff/expat, and we
# link none of the system ones either: resources are ICO/BMP, no XRC.
configure_args=(
  --host="$wx_host"
  --prefix="$prefix"
  --with-msw
  --disable-shared
  --disable-all-features
  --without-subdirs
  --disable-tests
  --enable-repro-build
  # No build folder in the library's file names (assert messages, __FILE__).
  CPPFLAGS="-ffile-prefix-map=$build_root/="
)
for lib in libpng libjpeg libtiff expat zlib regex liblzma libcurl opengl \
           libxpm libiconv nanosvg; do
  configure_args+=("--without-$lib")
done
for feature in html wizarddlg cmdline msgdlg dirdlg textctrl statline button \
               stattext statbmp statbox checkbox radiobtn gauge choice listbox \
               image filesystem streams file ffile log loggui datetime intl \
               stdpaths dynlib dynamicloader threads exceptions timer stopwatch \
               longlong textbuf textfile validators accel sysoptions scrollbar \
               mousewheel tooltips display imaglist fontmap uxtheme wxdib \
               ownerdrawn dataobj clipboard regkey config uiactionsim arcstream \
               variant any graphics_ctx geometry ole dccache hyperlink treectrl \
               menus menubar fontenum ico_cur filedlg; do
  configure_args+=("--enable-$feature")
done
configure_args+=(--enable-commondlg=no)
configure_env=(
  CC="$wx_host-gcc-posix" CXX="$wx_host-g++-posix"
  AR="$wx_host-ar" RANLIB="$wx_host-ranlib" WINDRES="$wx_host-windres"
  STRIP="$wx_host-strip" NM="$wx_host-nm"
)
required_tools=("$wx_host-gcc-posix" "$wx_host-g++-posix" "$wx_host-windres" "$wx_host-ar")

# setup.h switches the program relies on; the build fails if one is off.
required_features=(
  wxUSE_WIZARDDLG wxUSE_HTML wxUSE_DIRDLG wxUSE_CMDLINE_PARSER wxUSE_MSGDLG
  wxUSE_UIACTIONSIMULATOR wxUSE_EXCEPTIONS wxUSE_FONTENUM wxUSE_STDPATHS
  wxUSE_DYNLIB_CLASS wxUSE_THREADS wxUSE_FILEDLG
)
# The libraries the project links (find_package(... html core base)).
required_libs=()
for lib in mswu_html mswu_core baseu; do
  required_libs+=("libwx_$lib-3.2-$wx_host.a")
done

source "$(dirname "${BASH_SOURCE[0]}")/wx-build.sh"
wx_build
