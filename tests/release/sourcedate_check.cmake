# The engine's build date from SOURCE_DATE_EPOCH is written as the compiler
# writes __DATE__ under the same SOURCE_DATE_EPOCH, for a table of times
# (single- and two-digit days and months, a leap day, the epoch).
#   cmake -DCXX=g++ -DWORK_DIR=/tmp -P tests/release/sourcedate_check.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/MoxiSourceDate.cmake)

set(probe "${WORK_DIR}/sourcedate_probe.cpp")
file(WRITE "${probe}" "__DATE__\n")
foreach(epoch 0 951782400 1186012800 1157068800 1159660800 1700000000 1701388800 1781609395 4102444799)
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
  moxi_source_date(ours)
  execute_process(COMMAND "${CXX}" -E -P -x c++ "${probe}"
                  OUTPUT_VARIABLE compilers OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${CXX} -E failed")
  endif()
  if(NOT "\"${ours}\"" STREQUAL "${compilers}")
    message(SEND_ERROR "SOURCE_DATE_EPOCH=${epoch}: \"${ours}\", the compiler's ${compilers}")
  else()
    message(STATUS "SOURCE_DATE_EPOCH=${epoch}: \"${ours}\"")
  endif()
endforeach()

unset(ENV{SOURCE_DATE_EPOCH})
moxi_source_date(ours)
if(NOT ours STREQUAL "")
  message(SEND_ERROR "without SOURCE_DATE_EPOCH: \"${ours}\", not empty (the compiler's date)")
endif()
