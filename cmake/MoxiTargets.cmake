# Warning flags for the project's own targets (never for third-party code).
function(moxi_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(MOXI_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
