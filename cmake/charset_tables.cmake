# Run as a script (cmake -DOUTPUT=FILE -DTABLES="a.tsv|b.tsv" -P this file):
# writes the C++ tables of the character sets that filters/charset_table.h
# declares, one set for each table file filters/charsets/NAME.tsv.
#
# A table's first line is its header, which says whether the set has the MSX
# graphics (written as 01h then 41h-5Fh) and which bytes have no character
# ("no character at 90, FE, FF"). Its other lines that are not comments give
# a byte, or a byte pair, and its code point ("80<TAB>U+00C7"). A byte that
# no line gives is ASCII. The build stops on a table that would not convert
# back and forth: a control byte remapped, a byte from 80h up without a
# character that the header does not name, a character twice, a graphic
# missing.

cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" tables "${TABLES}")

function(fail table what)
  message(FATAL_ERROR "${table}: ${what}")
endfunction()

# The two hex digits of 0..255, as the tables write bytes.
function(hex_of_byte value result)
  math(EXPR digits "${value}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${digits}" 2 -1 digits)
  string(TOUPPER "${digits}" digits)
  string(LENGTH "${digits}" length)
  if(length EQUAL 1)
    set(digits "0${digits}")
  endif()
  set(${result} "${digits}" PARENT_SCOPE)
endfunction()

# A code point's hex digits padded to six: their text order is their order.
function(sort_key code_point result)
  string(LENGTH "${code_point}" length)
  math(EXPR padding "6 - ${length}")
  string(REPEAT "0" ${padding} zeros)
  set(${result} "${zeros}${code_point}" PARENT_SCOPE)
endfunction()

set(definitions "")
set(named "")
foreach(table IN LISTS tables)
  get_filename_component(name "${table}" NAME_WE)
  string(MAKE_C_IDENTIFIER "${name}" identifier)
  file(STRINGS "${table}" lines)
  list(GET lines 0 header)
  set(has_pairs OFF)
  if(header MATCHES "01h then 41h-5Fh")
    set(has_pairs ON)
  endif()
  set(no_character "")
  if(header MATCHES "no character at ([0-9A-F, ]+)$")
    string(REPLACE ", " ";" no_character "${CMAKE_MATCH_1}")
  endif()

  foreach(value RANGE 0 255)
    hex_of_byte(${value} hex)
    if(value LESS 128)
      set(byte_${hex} "${hex}")
    else()
      unset(byte_${hex})
    endif()
  endforeach()
  foreach(second RANGE 65 95)
    hex_of_byte(${second} hex)
    unset(pair_${hex})
  endforeach()

  set(encoding "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^#" OR line STREQUAL "")
      continue()
    endif()
    if(NOT line MATCHES "^([0-9A-F][0-9A-F])( ([0-9A-F][0-9A-F]))?\tU\\+([0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F]?[0-9A-F]?)$")
      fail("${table}" "a line the build cannot read: ${line}")
    endif()
    set(first "${CMAKE_MATCH_1}")
    set(second "${CMAKE_MATCH_3}")
    set(code_point "${CMAKE_MATCH_4}")
    math(EXPR value "0x${code_point}")
    if(value LESS 128 OR (value GREATER_EQUAL 55296 AND value LESS 57344) OR value GREATER 1114111)
      fail("${table}" "not a character that stands for a byte of its own: U+${code_point}")
    endif()
    if(second STREQUAL "")
      math(EXPR byte "0x${first}")
      if(byte LESS 32 OR byte EQUAL 127)
        fail("${table}" "control byte ${first} remapped")
      endif()
      if(first IN_LIST no_character)
        fail("${table}" "byte ${first} given a character that the header says it has not")
      endif()
      set(byte_${first} "${code_point}")
      set(bytes_written "1, {0x${first}, 0}")
    else()
      math(EXPR pair_second "0x${second}")
      if(NOT has_pairs OR NOT first STREQUAL "01" OR pair_second LESS 65 OR pair_second GREATER 95)
        fail("${table}" "a byte pair that is not a graphic of the set: ${first} ${second}")
      endif()
      set(pair_${second} "${code_point}")
      set(bytes_written "2, {0x01, 0x${second}}")
    endif()
    sort_key("${code_point}" key)
    list(APPEND encoding "${key}|{0x${code_point}, ${bytes_written}}")
  endforeach()

  list(SORT encoding)
  set(previous "")
  set(encoding_rows "")
  foreach(entry IN LISTS encoding)
    string(REGEX MATCH "^([0-9A-F]+)\\|(.*)$" matched "${entry}")
    if(CMAKE_MATCH_1 STREQUAL previous)
      string(REGEX REPLACE "^0*([0-9A-F][0-9A-F][0-9A-F][0-9A-F])" "\\1" shown "${previous}")
      fail("${table}" "U+${shown} given to two bytes")
    endif()
    set(previous "${CMAKE_MATCH_1}")
    string(APPEND encoding_rows "    ${CMAKE_MATCH_2},\n")
  endforeach()

  set(byte_rows "")
  foreach(value RANGE 0 255)
    hex_of_byte(${value} hex)
    if(DEFINED byte_${hex})
      string(APPEND byte_rows "0x${byte_${hex}},")
    elseif(hex IN_LIST no_character)
      string(APPEND byte_rows "noCodePoint,")
    else()
      fail("${table}" "byte ${hex} neither has a character nor is named as one without")
    endif()
    math(EXPR column "${value} % 8")
    if(column EQUAL 7)
      string(APPEND byte_rows "\n")
    endif()
  endforeach()

  set(pair_rows "")
  foreach(second RANGE 65 95)
    hex_of_byte(${second} hex)
    if(DEFINED pair_${hex})
      string(APPEND pair_rows "0x${pair_${hex}},")
    elseif(has_pairs)
      fail("${table}" "graphic 01 ${hex} missing")
    else()
      string(APPEND pair_rows "noCodePoint,")
    endif()
  endforeach()

  if(has_pairs)
    set(pairs_flag true)
  else()
    set(pairs_flag false)
  endif()
  string(APPEND definitions
    "constexpr EncodedCharacter ${identifier}Encoding[] = {\n${encoding_rows}};\n"
    "constexpr CharsetTable ${identifier}{\n{\n${byte_rows}},\n{${pair_rows}},\n"
    "${pairs_flag},\n${identifier}Encoding};\n\n")
  string(APPEND named "    {\"${name}\", &${identifier}},\n")
endforeach()

set(content "// Made by cmake/charset_tables.cmake from filters/charsets/*.tsv: not to be edited.
#include \"filters/charset_table.h\"

namespace retrotext {
namespace {

${definitions}}  // namespace

std::span<const NamedCharsetTable> charsetTables() {
    static constexpr NamedCharsetTable tables[] = {
${named}    };
    return tables;
}

}  // namespace retrotext
")
# Written only when it changes, so that a table's comment edited rebuilds no more.
file(CONFIGURE OUTPUT "${OUTPUT}" CONTENT "${content}" @ONLY)
