# Writes OUT, a style sheet whose font "Unifont-subset" is GNU Unifont cut
# down to the characters that the character sets' tables decode to, printable
# ASCII and the marks that the preview draws among its lines: one WOFF2 face for
# the Basic Multilingual Plane from BMP, one for the planes above from UPPER
# (the MSX graphics of Symbols for Legacy Computing). Each face is written in
# the sheet as a data: URL, since a page opened from a folder may fetch no
# font file. Beside it, LICENSE: the font's NOTICE and the licence it
# names, GPL (the GNU GPL's text).
#   cmake -DTABLES=a.tsv|b.tsv|... -DBMP=unifont.otf -DUPPER=unifont_upper.otf
#         -DPYFTSUBSET=pyftsubset -DBASE64=base64 -DWORK=dir -DOUT=font.css
#         -DNOTICE=notice.txt -DGPL=GPL-2 -DLICENSE=LICENSE-unifont.txt
#         -P font.cmake
string(REPLACE "|" ";" TABLES "${TABLES}")

# The code points as hexadecimal numbers, each once.
function(table_characters result)
  set(found "")
  foreach(table IN LISTS TABLES)
    file(STRINGS ${table} lines REGEX "^[^#]")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "\tU\\+([0-9A-Fa-f]+)$")
        message(FATAL_ERROR "${table}: a line that is not BYTES<TAB>U+XXXX: ${line}")
      endif()
      list(APPEND found ${CMAKE_MATCH_1})
    endforeach()
  endforeach()
  # Printable ASCII, and the marks of lines cut (U+2026) and left out
  # (U+22EF) that the preview draws among them.
  foreach(code RANGE 32 126)
    math(EXPR hex "${code}" OUTPUT_FORMAT HEXADECIMAL)
    string(SUBSTRING ${hex} 2 -1 hex)
    list(APPEND found 00${hex})
  endforeach()
  list(APPEND found 2026 22EF)
  list(TRANSFORM found TOUPPER)
  list(REMOVE_DUPLICATES found)
  set(${result} ${found} PARENT_SCOPE)
endfunction()

# The face of FONT holding CODES, as a @font-face rule for RANGE.
function(face result font codes range)
  get_filename_component(name ${font} NAME_WE)
  set(list_file ${WORK}/${name}.unicodes)
  set(subset ${WORK}/${name}.woff2)
  list(TRANSFORM codes PREPEND "U+")
  string(REPLACE ";" "\n" text "${codes}")
  file(WRITE ${list_file} "${text}\n")
  # Layout tables and hinting serve no purpose for a bitmap font's single
  # glyphs; the names stay, for the licence that they state. Unifont's OS/2
  # table sets a bit past those that fontTools knows, which pruning the
  # ranges would trip on. What pyftsubset says (that the font's dates look
  # old) is shown only where it fails.
  execute_process(
    COMMAND ${PYFTSUBSET} ${font} --unicodes-file=${list_file} --flavor=woff2
            --layout-features= --no-hinting --no-prune-unicode-ranges --name-IDs=* --output-file=${subset}
    RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "pyftsubset could not cut ${font} down (status ${status}):\n${said}")
  endif()
  execute_process(COMMAND ${BASE64} -w0 ${subset} OUTPUT_VARIABLE data RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "base64 could not encode ${subset} (status ${status})")
  endif()
  string(CONCAT rule
      "@font-face {\n"
      "  font-family: \"Unifont-subset\";\n"
      "  src: url(\"data:font/woff2;base64,${data}\") format(\"woff2\");\n"
      "  unicode-range: ${range};\n"
      "  font-display: block;\n"
      "}\n")
  set(${result} "${rule}" PARENT_SCOPE)
endfunction()

table_characters(codes)
set(bmp_codes "")
set(upper_codes "")
foreach(code IN LISTS codes)
  string(LENGTH ${code} digits)
  if(digits GREATER 4)
    list(APPEND upper_codes ${code})
  else()
    list(APPEND bmp_codes ${code})
  endif()
endforeach()

file(MAKE_DIRECTORY ${WORK})
face(bmp_face ${BMP} "${bmp_codes}" "U+0-FFFF")
face(upper_face ${UPPER} "${upper_codes}" "U+10000-10FFFF")
file(WRITE ${OUT}
  "/* Made by the build: GNU Unifont, cut down to the characters the page shows;\n"
  "   its licence is in LICENSE-unifont.txt. */\n"
  "${bmp_face}${upper_face}")
file(READ ${NOTICE} notice)
file(READ ${GPL} gpl)
file(WRITE ${LICENSE} "${notice}${gpl}")
