# The engine's build date, "Mmm dd yyyy" as the compiler's __DATE__ writes
# it (a space before a single-digit day), from SOURCE_DATE_EPOCH (UTC) when
# the configuring environment sets it: a value of the configuration, so an
# object built earlier under another date is rebuilt. Empty without it.
function(moxi_source_date out_var)
  if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} OR "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    set(${out_var} "" PARENT_SCOPE)
    return()
  endif()
  if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH must be seconds since 1970: '$ENV{SOURCE_DATE_EPOCH}'")
  endif()
  # string(TIMESTAMP) takes SOURCE_DATE_EPOCH in place of the current time.
  string(TIMESTAMP _moxi_month "%m" UTC)
  string(TIMESTAMP _moxi_day "%d" UTC)
  string(TIMESTAMP _moxi_year "%Y" UTC)
  set(_moxi_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  math(EXPR _moxi_month_index "${_moxi_month} - 1")
  list(GET _moxi_months ${_moxi_month_index} _moxi_month_name)
  string(REGEX REPLACE "^0" " " _moxi_day "${_moxi_day}")
  set(${out_var} "${_moxi_month_name} ${_moxi_day} ${_moxi_year}" PARENT_SCOPE)
endfunction()
