#pragma once

#include <string>

#include "filters/charset.h"
#include "filters/text_filter.h"

namespace retrotext {

// How a character that a message names is shown.
enum class CharacterShown {
    itself,     // in UTF-8, quoted, before its code: 'é' (U+00E9)
    codeAlone,  // only its code, for a terminal that shows no UTF-8: U+00E9
};

// What a conversion that could not go on says of it after "NAME: ", lines and
// columns from 1, offsets from 0 as a hex editor gives them:
//   line 3, column 7: byte FFh has no character in msx
//   line 1, column 2: 'é' (U+00E9) has no byte in msx-jp
//   line 9, column 1: byte C3h at offset 1234 is not UTF-8
// A character that would not show as itself (a control, an invisible
// format character, a combining mark that would land on the quote, one of
// private use, a noncharacter) is named by its code alone, whatever `shown`.
std::string failureWords(const FilterFailure& failure, Charset charset,
                         CharacterShown shown = CharacterShown::itself);

// A character in UTF-8: the bytes that a message shows it by.
std::string utf8Text(char32_t character);

// The name of a character set as the command line spells it: "msx-jp".
std::string_view charsetName(Charset charset);

}  // namespace retrotext
