# Cross-compiles the Windows x64 build with mingw-w64 (posix threads model):
#
#   scripts/lib/build-wxmsw.sh  # once: static wxMSW into the cache prefix
#   cmake --preset windows      # (CMakePresets.json names this file)
#
# MOXI_WXMSW_PREFIX selects the wxMSW install (same default and environment
# variable as scripts/lib/build-wxmsw.sh). Test executables run under Wine
# through scripts/lib/wine-run.sh.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_moxi_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_moxi_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_moxi_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${_moxi_triplet}-windres)

# Unset or empty (the presets pass the environment's value, which may be
# empty): the environment's, else the script's default.
if(NOT MOXI_WXMSW_PREFIX)
  if(DEFINED ENV{MOXI_WXMSW_PREFIX} AND NOT "$ENV{MOXI_WXMSW_PREFIX}" STREQUAL "")
    set(MOXI_WXMSW_PREFIX "$ENV{MOXI_WXMSW_PREFIX}")
  else()
    set(MOXI_WXMSW_PREFIX /var/cache/moxi-installer/wxmsw-3.2.2)
  endif()
  set(MOXI_WXMSW_PREFIX "${MOXI_WXMSW_PREFIX}" CACHE PATH
      "Install prefix of the static wxMSW built by scripts/lib/build-wxmsw.sh" FORCE)
endif()
# try_compile() projects read this file again without our cache.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MOXI_WXMSW_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${_moxi_triplet} "${MOXI_WXMSW_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# FindwxWidgets runs wx-config on the host; point it at the cross build's
# (a cache entry, so find_program never falls back to the GTK one in
# /usr/bin; forced, so it follows a changed MOXI_WXMSW_PREFIX).
set(wxWidgets_CONFIG_EXECUTABLE "${MOXI_WXMSW_PREFIX}/bin/wx-config"
    CACHE FILEPATH "wx-config of the wxMSW cross build" FORCE)

# A self-contained exe: no libstdc++/libgcc/libwinpthread DLLs beside it
# (the tests' DLLs the same).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# The Release exe ships stripped: the symbols of the static wxWidgets alone
# would double its size.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
set(CMAKE_EXE_LINKER_FLAGS_MINSIZEREL_INIT "-s")

get_filename_component(_moxi_wine_run "${CMAKE_CURRENT_LIST_DIR}/../scripts/lib/wine-run.sh" ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${_moxi_wine_run}")
