#pragma once

#include <array>
#include <string_view>

namespace retrotext {

// The character sets of the old machines' side of a conversion: what their
// bytes above 7Fh (and, in the MSX sets, a few below, and the graphics
// written as 01h then 41h to 5Fh) stand for. The Unix side is UTF-8.
enum class Charset {
    none,      // bytes pass as they are
    cp437,     // IBM PC, code page 437
    cp850,     // IBM PC, code page 850
    msx,       // MSX international
    msxJp,     // MSX Japanese
    msxBr,     // MSX Brazilian
    msxRu,     // MSX Russian
    wordStar,  // WordStar documents: only ever decoded
};

struct CharsetName {
    std::string_view name;
    Charset charset;
};

// The names a command line gives the sets, in the order its help lists them.
inline constexpr std::array<CharsetName, 8> charsetNames{{
    {"none", Charset::none},
    {"cp437", Charset::cp437},
    {"cp850", Charset::cp850},
    {"msx", Charset::msx},
    {"msx-jp", Charset::msxJp},
    {"msx-br", Charset::msxBr},
    {"msx-ru", Charset::msxRu},
    {"wordstar", Charset::wordStar},
}};

}  // namespace retrotext
