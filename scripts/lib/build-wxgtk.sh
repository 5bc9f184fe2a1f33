#!/usr/bin/env bash
# Builds a static wxGTK 3.2.2 (GTK 3) from Debian's source package for the
# portable Linux program and installs it into a cache prefix outside the work
# tree. The program links it, with libstdc++ and libgcc, statically, so that
# it needs no wxWidgets on the player's machine: only the GTK 3 desktop stack
# and the C library.
#
#   scripts/lib/build-wxgtk.sh            # prints the prefix as the last stdout line
#   MOXI_WXGTK_PREFIX=/opt/wx scripts/lib/build-wxgtk.sh
#
# Cached: rebuilt only when the prefix lacks a stamp matching the configure
# arguments below. The build itself is shared with scripts/lib/build-wxmsw.sh:
# scripts/lib/wx-build.sh.
set -euo pipefail

wx_port=wxGTK
wx_host=x86_64-linux-gnu
prefix="${MOXI_WXGTK_PREFIX:-/var/cache/moxi-installer/wxgtk-static-3.2.2}"
build_root="${MOXI_WXGTK_BUILDDIR:-/var/cache/moxi-installer/build-wxgtk}"

# The same choice of components as the Windows build (see build-wxmsw.sh for
# the dependencies configure does not resolve by itself), less the Windows
# ones, plus what GTK does not compile without: filectrl and listctrl (for
# the generic wxFileDialog, built beside the native one), baseevtloop (the
# GUI's application traits override an event loop sources manager that
# exists only with it) and selectloop (which that event loop needs). Left out, so that the program depends on nothing beyond GTK, GLib,
# Pango, Cairo, GdkPixbuf, X11 and the C library:
#   image formats, zlib, expat - the program reads no image, archive or XML
#     file (GTK draws the dialogs' icons itself); Debian's dfsg tarball does
#     not carry wx's bundled copies anyway
#   web view, media, secret store, notifications, OpenGL, sound, printing,
#   session management (libSM), private fonts (fontconfig), XTest
#   (wxUIActionSimulator)
configure_args=(
  --prefix="$prefix"
  --with-gtk=3
  --disable-shared
  --disable-all-features
  --without-subdirs
  --disable-tests
  --enable-repro-build
  # No build folder in the library's file names (assert messages, __FILE__).
  CPPFLAGS="-ffile-prefix-map=$build_root/="
)
for lib in libpng libjpeg libtiff expat zlib regex liblzma libcurl opengl \
           libxpm libiconv nanosvg libmspack gnomevfs libnotify sdl xtest \
           gtkprint; do
  configure_args+=("--without-$lib")
done
for feature in webview mediactrl secretstore notifmsg sound glcanvasegl \
               detect_sm privatefonts uiactionsim; do
  configure_args+=("--disable-$feature")
done
for feature in html wizarddlg cmdline msgdlg dirdlg textctrl statline button \
               stattext statbmp statbox checkbox radiobtn gauge choice listbox \
               image filesystem streams file ffile log loggui datetime intl \
               stdpaths dynlib dynamicloader threads exceptions timer stopwatch \
               longlong textbuf textfile validators accel sysoptions scrollbar \
               mousewheel tooltips display imaglist fontmap dataobj clipboard \
               config arcstream variant any graphics_ctx geometry dccache \
               hyperlink treectrl menus menubar fontenum filedlg filectrl \
               listctrl baseevtloop selectloop; do
  configure_args+=("--enable-$feature")
done
configure_args+=(--enable-commondlg=no)
configure_env=()
required_tools=(gcc g++ pkg-config)

# setup.h switches the program relies on; the build fails if one is off.
required_features=(
  wxUSE_WIZARDDLG wxUSE_HTML wxUSE_DIRDLG wxUSE_CMDLINE_PARSER wxUSE_MSGDLG
  wxUSE_EXCEPTIONS wxUSE_FONTENUM wxUSE_STDPATHS wxUSE_DYNLIB_CLASS
  wxUSE_THREADS wxUSE_FILEDLG
)
# The libraries the project links (find_package(... html core base)).
required_libs=(libwx_gtk3u_html-3.2.a libwx_gtk3u_core-3.2.a libwx_baseu-3.2.a)

source "$(dirname "${BASH_SOURCE[0]}")/wx-build.sh"
pkg-config --exists gtk+-3.0 || die "GTK 3's development files are missing; run scripts/lib/setup.sh first"
wx_build
