# wxWidgets as one interface target, so that its include paths and
# definitions reach the GUI targets only and never the engine.
find_package(wxWidgets 3.2 REQUIRED COMPONENTS html core base)

add_library(moxi_wx INTERFACE)
target_include_directories(moxi_wx SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(moxi_wx INTERFACE ${wxWidgets_DEFINITIONS})
if(wxWidgets_CXX_FLAGS)
  separate_arguments(_moxi_wx_flags UNIX_COMMAND "${wxWidgets_CXX_FLAGS}")
  target_compile_options(moxi_wx INTERFACE ${_moxi_wx_flags})
endif()
target_link_libraries(moxi_wx INTERFACE ${wxWidgets_LIBRARIES})
