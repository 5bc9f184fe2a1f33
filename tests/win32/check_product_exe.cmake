# Checks the built Windows program on the build machine: it imports only
# DLLs that Windows never looks for beside the exe (everything else is
# linked in statically or delay-loaded from the system folder), its load
# configuration sends the loads of its own imports to the system folder, and
# a stripped exe keeps to its size goal.
#   cmake -DEXE=moxi-installer.exe -DOBJDUMP=x86_64-w64-mingw32-objdump
#         [-DSTRIPPED=1 -DMAX_BYTES=8388608] -P check_product_exe.cmake

cmake_minimum_required(VERSION 3.20)

# The KnownDLLs: the DLLs listed under the registry key
# HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\KnownDLLs on
# Windows 10 and 11 (x64), which Windows maps from the system folder only,
# whatever lies beside the exe.
set(known_dlls
  advapi32.dll clbcatq.dll combase.dll comdlg32.dll coml2.dll difxapi.dll
  gdi32.dll gdiplus.dll imagehlp.dll imm32.dll kernel32.dll msctf.dll
  msvcrt.dll normaliz.dll nsi.dll ole32.dll oleaut32.dll psapi.dll
  rpcrt4.dll sechost.dll setupapi.dll shcore.dll shell32.dll shlwapi.dll
  user32.dll wldap32.dll ws2_32.dll)
# Not a KnownDLL, but the manifest's dependency on the version 6 common
# controls redirects it into the side-by-side store.
set(allowed_dlls ${known_dlls} comctl32.dll)

execute_process(COMMAND ${OBJDUMP} -p -h ${EXE} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} cannot read ${EXE}")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
if(NOT imports)
  message(FATAL_ERROR "no imports found in ${EXE}: objdump's output changed?")
endif()
set(foreign "")
foreach(line IN LISTS imports)
  string(REGEX REPLACE "DLL Name: *" "" dll "${line}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" dll)
  if(NOT dll IN_LIST allowed_dlls)
    list(APPEND foreign ${dll})
  endif()
endforeach()
string(REPLACE "DLL Name: " "" imported "${imports}")
message(STATUS "imports: ${imported}")
if(foreign)
  message(FATAL_ERROR "imports DLLs that Windows would look for beside the exe: ${foreign} "
                      "(delay-load them: cmake/delayload)")
endif()

# The Load Config directory (objdump: "Entry a RVA SIZE") and, in the
# configuration, DependentLoadFlags (the 16 bits at 0x4E of the x64 layout):
# LOAD_LIBRARY_SEARCH_SYSTEM32 = 0x800.
if(NOT dump MATCHES "Entry a ([0-9a-fA-F]+) ([0-9a-fA-F]+) Load Configuration Directory")
  message(FATAL_ERROR "no Load Config directory entry in objdump's output")
endif()
set(config_rva 0x${CMAKE_MATCH_1})
set(config_size 0x${CMAKE_MATCH_2})
if(config_size LESS 0x50)
  message(FATAL_ERROR "the Load Config directory is empty or too small (${config_size}): DependentLoadFlags not set")
endif()
string(REGEX MATCH "ImageBase[ \t]+([0-9a-fA-F]+)" _ "${dump}")
set(image_base 0x${CMAKE_MATCH_1})
# Sections: "Idx Name Size VMA LMA File-off Algn"; find the one holding it.
string(REGEX MATCHALL "\n +[0-9]+ [^ ]+ +[0-9a-fA-F]+ +[0-9a-fA-F]+ +[0-9a-fA-F]+ +[0-9a-fA-F]+" sections "${dump}")
set(flags_at "")
foreach(section IN LISTS sections)
  string(REGEX MATCH "[0-9]+ ([^ ]+) +([0-9a-fA-F]+) +([0-9a-fA-F]+) +[0-9a-fA-F]+ +([0-9a-fA-F]+)" _ "${section}")
  math(EXPR start "0x${CMAKE_MATCH_3} - ${image_base}")
  math(EXPR end "${start} + 0x${CMAKE_MATCH_2}")
  if(config_rva GREATER_EQUAL start AND config_rva LESS end)
    math(EXPR flags_at "0x${CMAKE_MATCH_4} + ${config_rva} - ${start} + 0x4E")
  endif()
endforeach()
if(flags_at STREQUAL "")
  message(FATAL_ERROR "the Load Config directory points outside every section")
endif()
file(READ ${EXE} flags OFFSET ${flags_at} LIMIT 2 HEX)
if(NOT flags STREQUAL "0008")
  message(FATAL_ERROR "DependentLoadFlags is 0x${flags} (little-endian), not 0x800 (the system folder only)")
endif()
message(STATUS "load configuration: DependentLoadFlags 0x800")

file(SIZE ${EXE} size)
math(EXPR tenths "${size} * 10 / 1048576")
string(REGEX REPLACE "([0-9])$" ".\\1" megabytes "${tenths}")
if(megabytes MATCHES "^\\.")
  set(megabytes "0${megabytes}")
endif()
message(STATUS "size: ${size} bytes (${megabytes} MB)")
if(STRIPPED)
  if(dump MATCHES "\\.debug_")
    message(FATAL_ERROR "the Release exe still holds debug sections")
  endif()
  if(MAX_BYTES AND size GREATER MAX_BYTES)
    message(FATAL_ERROR "the stripped exe is ${size} bytes, more than the goal of ${MAX_BYTES}")
  endif()
endif()
