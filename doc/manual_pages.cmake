# The manual pages: doc/tool.1.in filled in for each tool from
# doc/<tool>.fragments, with the version and date of the newest CHANGELOG entry.

set(months January February March April May June July August September October November
    December)
string(REGEX MATCH "^([0-9]+)-([0-9]+)-([0-9]+)$" matched "${RETROTEXT_RELEASE_DATE}")
math(EXPR monthIndex "${CMAKE_MATCH_2} - 1")
math(EXPR day "${CMAKE_MATCH_3}")
list(GET months ${monthIndex} month)
set(RETROTEXT_DATE "${month} ${day}, ${CMAKE_MATCH_1}")

function(retrotext_manual_page tool temp backup sharedNames)
  file(READ ${CMAKE_SOURCE_DIR}/doc/${tool}.fragments fragments)
  string(REGEX MATCH "SUMMARY: ([^\n]*)\nDESCRIPTION:\n(.*)\nEXAMPLE:\n(.*)\n$" matched
         "${fragments}")
  set(TOOL ${tool})
  string(TOUPPER ${tool} TOOL_UPPER)
  set(TOOL_SUMMARY "${CMAKE_MATCH_1}")
  set(TOOL_DESCRIPTION "${CMAKE_MATCH_2}")
  set(TOOL_EXAMPLE "${CMAKE_MATCH_3}")
  set(TOOL_TEMP "${temp}")
  set(TOOL_BACKUP "${backup}")
  set(TOOL_SHARED_NAMES "${sharedNames}")
  set(others)
  foreach(other IN ITEMS cradd crstrip recpad ztrim)
    if(NOT other STREQUAL tool)
      list(APPEND others ".Xr ${other} 1")
    endif()
  endforeach()
  list(JOIN others " ,\n" TOOL_SEE_ALSO)
  configure_file(${CMAKE_SOURCE_DIR}/doc/tool.1.in ${CMAKE_BINARY_DIR}/man/${tool}.1 @ONLY)
endfunction()

set(shared "\nCRADD and CRSTRIP share this name and the temporary file's, so each\nreplaces the other's backup.")
retrotext_manual_page(recpad "CPMTEMP.$$$" before.cpm "")
retrotext_manual_page(cradd "UXTEMP.$$$" before.ux "${shared}")
retrotext_manual_page(ztrim "MSXTEMP.$$$" before.dos "")
retrotext_manual_page(crstrip "UXTEMP.$$$" before.ux "${shared}")
