# The same bytes from the same sources, wherever the tree and the build
# folder lie and whoever builds: for the programs that go into the release
# archives (the presets windows, release and portable switch it on;
# scripts/release.sh --verify checks it).
option(MOXI_REPRODUCIBLE "Build the same bytes from the same sources: no build path, user, host or link time in the programs" OFF)

if(MOXI_REPRODUCIBLE)
  # No build path in the programs (__FILE__ in assertions, debug names): the
  # sources are named from the tree's root, generated files from build/.
  # GCC takes the last map that matches, so a build folder inside the tree
  # is named build/ too.
  add_compile_options(
    "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=>"
    "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_BINARY_DIR}/=build/>")

  # Static libraries without member times, owners or modes (ar and ranlib's
  # deterministic mode, whatever binutils' default); members in the order
  # the CMakeLists name the sources.
  foreach(_moxi_lang C CXX)
    set(CMAKE_${_moxi_lang}_ARCHIVE_CREATE "<CMAKE_AR> qcD <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${_moxi_lang}_ARCHIVE_APPEND "<CMAKE_AR> qD <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${_moxi_lang}_ARCHIVE_FINISH "<CMAKE_RANLIB> -D <TARGET>")
  endforeach()

  if(WIN32)
    # No link time in the PE header (GNU ld writes the time by default).
    add_link_options(LINKER:--no-insert-timestamp)
  endif()
endif()
