# wxWidgets as one interface target, so that its include paths and
# definitions reach the GUI targets only and never the engine.
find_package(wxWidgets 3.2 REQUIRED COMPONENTS html core base)

if(WIN32)
  # The program runs elevated from a folder that may hold any DLL: of the
  # system DLLs that are not KnownDLLs, wxWidgets' imports are delay-loaded
  # (on first use, when the program has restricted the DLL search to the
  # system folder). The import libraries come from the functions listed in
  # cmake/delayload; a function missing there fails the link.
  foreach(_moxi_dll version uxtheme oleacc)
    set(_moxi_def ${CMAKE_CURRENT_LIST_DIR}/delayload/${_moxi_dll}.def)
    set(_moxi_lib ${CMAKE_BINARY_DIR}/delayload/lib${_moxi_dll}_delay.a)
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/delayload)
    execute_process(
      COMMAND ${CMAKE_DLLTOOL} --input-def ${_moxi_def} --dllname ${_moxi_dll}.dll --output-delaylib ${_moxi_lib}
      RESULT_VARIABLE _moxi_failed)
    if(_moxi_failed)
      message(FATAL_ERROR "${CMAKE_DLLTOOL} could not make ${_moxi_lib}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_moxi_def})
    list(TRANSFORM wxWidgets_LIBRARIES REPLACE "^-l${_moxi_dll}$" "${_moxi_lib}")
  endforeach()
endif()

add_library(moxi_wx INTERFACE)
target_include_directories(moxi_wx SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(moxi_wx INTERFACE ${wxWidgets_DEFINITIONS})
if(wxWidgets_CXX_FLAGS)
  separate_arguments(_moxi_wx_flags UNIX_COMMAND "${wxWidgets_CXX_FLAGS}")
  target_compile_options(moxi_wx INTERFACE ${_moxi_wx_flags})
endif()
target_link_libraries(moxi_wx INTERFACE ${wxWidgets_LIBRARIES})

if(MOXI_REPRODUCIBLE)
  # The static wxWidgets' headers (their assertions name their file) by a
  # name of their own, not by the cache folder they lie in on this machine.
  foreach(_moxi_wx_prefix IN ITEMS ${MOXI_WXMSW_PREFIX} ${MOXI_WXGTK_PREFIX})
    target_compile_options(moxi_wx INTERFACE
      "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${_moxi_wx_prefix}/=wx/>")
  endforeach()
endif()
