# Checks the built Windows program on the build machine: everything but the
# system's own DLLs is linked in statically (no libstdc++, libgcc,
# libwinpthread or wxWidgets DLL to ship beside it), and a stripped exe
# keeps to its size goal.
#   cmake -DEXE=moxi-installer.exe -DOBJDUMP=x86_64-w64-mingw32-objdump
#         [-DSTRIPPED=1 -DMAX_BYTES=8388608] -P check_product_exe.cmake

cmake_minimum_required(VERSION 3.20)

# DLLs that come with every Windows (and Wine) in the system folder.
set(system_dlls
  advapi32.dll comctl32.dll comdlg32.dll gdi32.dll imm32.dll kernel32.dll
  msvcrt.dll ole32.dll oleacc.dll oleaut32.dll rpcrt4.dll shell32.dll
  shlwapi.dll user32.dll uxtheme.dll version.dll winmm.dll winspool.drv
  ws2_32.dll)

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
  if(NOT dll IN_LIST system_dlls)
    list(APPEND foreign ${dll})
  endif()
endforeach()
string(REPLACE "DLL Name: " "" imported "${imports}")
message(STATUS "imports: ${imported}")
if(foreign)
  message(FATAL_ERROR "imports DLLs that are not part of Windows: ${foreign}")
endif()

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
