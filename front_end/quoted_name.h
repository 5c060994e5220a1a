#pragma once

#include <string>
#include <string_view>

namespace retrotext {

// What a name's bytes are shown in: ASCII, where bytes from 80h up are no
// character, or UTF-8.
enum class CharacterSet { ascii, utf8 };

// A name as a message or a --check line shows it. A name of printable
// characters only is shown as it is, blanks and quotes too. One holding a
// control character (a newline, an escape sequence), a line or paragraph
// separator, or a byte that is no character in `characters` could forge a
// line or garble the terminal: it is shown as a shell would take it back,
// in single quotes, with each run of such bytes as $'...' (\n, \t and the
// other C escapes, else three octal digits) and a single quote as \', as
// ls --quoting-style=shell-escape shows it: x, a newline, ok.txt becomes
// 'x'$'\n''ok.txt'.
std::string quotedName(std::string_view name, CharacterSet characters);

}  // namespace retrotext
