# Run by cpack on the staged files of the Debian package, before it packs
# them: Debian keeps manual pages gzipped, and a changelog in its own format,
# gzipped, which is made here from CHANGELOG.md.
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_DIRECTORY}/*.1")
foreach(page IN LISTS pages)
  execute_process(COMMAND gzip -9n "${page}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# Each "## VERSION - YYYY-MM-DD" entry becomes one entry, and each of its
# paragraphs and "- " items one item, their lines kept as they are.
file(STRINGS "${CPACK_RETROTEXT_CHANGELOG}" lines)
# Entries of one day follow each other by the minute, newest last, since
# Debian's changelog wants each entry later than the one before.
cmake_policy(PUSH)
cmake_policy(SET CMP0007 NEW)  # the empty lines kept, not warned of
set(headings "${lines}")
list(FILTER headings INCLUDE REGEX "^## [0-9.]+ - [0-9-]+$")
cmake_policy(POP)
list(LENGTH headings minute)
set(debian "")
set(signature "")
set(inItem FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "^## ([0-9.]+) - ([0-9-]+)$")
    string(APPEND debian "${signature}retrotext (${CMAKE_MATCH_1}) unstable; urgency=medium\n\n")
    math(EXPR minute "${minute} - 1")
    execute_process(COMMAND date -u -R -d "${CMAKE_MATCH_2} 12:${minute}" OUTPUT_VARIABLE when
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    set(signature "\n -- ${CPACK_PACKAGE_CONTACT}  ${when}\n\n")
    set(inItem FALSE)
  elseif(signature STREQUAL "" OR line STREQUAL "")
    set(inItem FALSE)  # the preamble, or the end of an item
  else()
    string(REGEX REPLACE "^- " "" text "${line}")
    string(STRIP "${text}" text)
    if(inItem AND NOT line MATCHES "^- ")
      string(APPEND debian "    ${text}\n")
    else()
      string(APPEND debian "  * ${text}\n")
    endif()
    set(inItem TRUE)
  endif()
endforeach()
string(APPEND debian "${signature}")

file(GLOB_RECURSE copyrights "${CPACK_TEMPORARY_DIRECTORY}/*/copyright")
list(GET copyrights 0 copyright)
get_filename_component(documents "${copyright}" DIRECTORY)
file(REMOVE "${documents}/changelog")
file(WRITE "${documents}/changelog" "${debian}")
execute_process(COMMAND gzip -9n "${documents}/changelog" COMMAND_ERROR_IS_FATAL ANY)
