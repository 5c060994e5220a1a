# The four tools as tools/tool_table.h lists them, one profile a line:
#   RETROTEXT_TOOLS                      recpad;cradd;ztrim;crstrip
#   RETROTEXT_TOOL_<tool>_TEMP, _BACKUP  the names of its files
# and build/tools.list, one program a line, for the scripts.
file(STRINGS ${CMAKE_SOURCE_DIR}/tools/tool_table.h profiles
     REGEX "^inline constexpr ToolProfile [a-z]+{")
set(RETROTEXT_TOOLS)
foreach(profile IN LISTS profiles)
  string(REGEX MATCH "ToolProfile ([a-z]+){\"[A-Z]+\", \"[^\"]*\", \"([^\"]*)\", \"([^\"]*)\""
         matched "${profile}")
  if(NOT matched)
    message(FATAL_ERROR "tools/tool_table.h: a profile the build cannot read: ${profile}")
  endif()
  list(APPEND RETROTEXT_TOOLS ${CMAKE_MATCH_1})
  set(RETROTEXT_TOOL_${CMAKE_MATCH_1}_TEMP "${CMAKE_MATCH_2}")
  set(RETROTEXT_TOOL_${CMAKE_MATCH_1}_BACKUP "${CMAKE_MATCH_3}")
endforeach()
list(JOIN RETROTEXT_TOOLS "\n" toolLines)
file(WRITE ${CMAKE_BINARY_DIR}/tools.list "${toolLines}\n")
