# The manual pages: doc/tool.1.in filled in for each tool of the tool table
# from doc/<tool>.fragments, and doc/retrotext.1.in for retrotext, with the
# version and date of the newest CHANGELOG entry; retrotext's also with the
# choices and defaults of its option table.

set(months January February March April May June July August September October November
    December)
string(REGEX MATCH "^([0-9]+)-([0-9]+)-([0-9]+)$" matched "${RETROTEXT_RELEASE_DATE}")
math(EXPR monthIndex "${CMAKE_MATCH_2} - 1")
math(EXPR day "${CMAKE_MATCH_3}")
list(GET months ${monthIndex} month)
set(RETROTEXT_DATE "${month} ${day}, ${CMAKE_MATCH_1}")

function(retrotext_manual_page tool)
  file(READ ${CMAKE_SOURCE_DIR}/doc/${tool}.fragments fragments)
  string(REGEX MATCH "SUMMARY: ([^\n]*)\nDESCRIPTION:\n(.*)\nEXAMPLE:\n(.*)\n$" matched
         "${fragments}")
  set(TOOL ${tool})
  string(TOUPPER ${tool} TOOL_UPPER)
  set(TOOL_SUMMARY "${CMAKE_MATCH_1}")
  set(TOOL_DESCRIPTION "${CMAKE_MATCH_2}")
  set(TOOL_EXAMPLE "${CMAKE_MATCH_3}")
  set(TOOL_TEMP "${RETROTEXT_TOOL_${tool}_TEMP}")
  set(TOOL_BACKUP "${RETROTEXT_TOOL_${tool}_BACKUP}")
  # Windows ignores letter case: the temporary file's name in small letters
  # is the same file.
  string(TOLOWER "${TOOL_TEMP}" TOOL_TEMP_LOWER)
  # The tools that share this one's backup name, in the table's order.
  set(sharing)
  foreach(other IN LISTS RETROTEXT_TOOLS)
    if(RETROTEXT_TOOL_${other}_BACKUP STREQUAL TOOL_BACKUP)
      string(TOUPPER ${other} upper)
      list(APPEND sharing ${upper})
    endif()
  endforeach()
  set(TOOL_SHARED_NAMES "")
  list(LENGTH sharing sharers)
  if(sharers GREATER 1)
    list(JOIN sharing " and " sharingNames)
    set(TOOL_SHARED_NAMES "\n${sharingNames} share this name and the temporary file's, so each\nreplaces the other's backup.")
  endif()
  set(others ${RETROTEXT_PROGRAMS})
  list(REMOVE_ITEM others ${tool})
  list(SORT others)
  list(TRANSFORM others PREPEND ".Xr ")
  list(TRANSFORM others APPEND " 1")
  list(JOIN others " ,\n" TOOL_SEE_ALSO)
  configure_file(${CMAKE_SOURCE_DIR}/doc/tool.1.in ${CMAKE_BINARY_DIR}/man/${tool}.1 @ONLY)
endfunction()

foreach(tool IN LISTS RETROTEXT_TOOLS)
  retrotext_manual_page(${tool})
endforeach()

# retrotext's page names the choices and defaults of the option table, so it
# is made at build time, from what a program linked with the table prints.
add_executable(manual_values doc/manual_values.cpp)
target_link_libraries(manual_values PRIVATE retrotext_front_end)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/man/retrotext.1
  COMMAND ${CMAKE_COMMAND} -DVALUES_PROGRAM=$<TARGET_FILE:manual_values>
          -DSOURCE=${CMAKE_SOURCE_DIR}/doc/retrotext.1.in -DOUTPUT=${CMAKE_BINARY_DIR}/man/retrotext.1
          -DPROJECT_VERSION=${PROJECT_VERSION} -DRETROTEXT_DATE=${RETROTEXT_DATE}
          -P ${CMAKE_SOURCE_DIR}/doc/retrotext_page.cmake
  DEPENDS manual_values ${CMAKE_SOURCE_DIR}/doc/retrotext.1.in
          ${CMAKE_SOURCE_DIR}/doc/retrotext_page.cmake
  VERBATIM)
add_custom_target(manual_pages ALL DEPENDS ${CMAKE_BINARY_DIR}/man/retrotext.1)
add_dependencies(programs manual_pages)
