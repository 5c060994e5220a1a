/*
 * Puts a filter's failure into words for a message: failureWords() writes the position, and
 * whatFailed() the cause, by the kind of failure. A character is quoted only if it would be
 * readable in the message; otherwise its code stands alone. utf8Text() and charsetName() also
 * serve other messages, such as those about settings.
 */
#include "formats/failure_words.h"

#include <algorithm>
#include <cstdio>

#include "filters/charset_filters.h"

namespace retrotext {
namespace {

// "FFh", as the old machines' manuals write a byte.
std::string hexByte(char32_t byte) {
    // A byte takes at most four places with the closing NUL; a value below 10h is padded, 9 giving
    // "09h".
    char text[8];
    std::snprintf(text, sizeof text, "%02Xh", static_cast<unsigned>(byte));
    return text;
}

// "U+00E9", "U+1F600".
std::string codeOf(char32_t character) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(character));
    return text;
}

// Both ends belong to the range, so a single character has the same value twice.
struct CodeRange {
    char32_t first;
    char32_t last;
};

// The characters that show as nothing, as something else, or on top of the
// quote before them: controls, format characters and separators,
// combining diacritical marks, variation selectors, fillers, surrogates,
// private use.
constexpr CodeRange unshown[] = {
    {0x0000, 0x001F}, {0x007F, 0x009F},   {0x00AD, 0x00AD},    {0x0300, 0x036F}, {0x061C, 0x061C},
    {0x115F, 0x1160}, {0x180B, 0x180F},   {0x200B, 0x200F},    {0x2028, 0x202E}, {0x2060, 0x206F},
    {0x3164, 0x3164}, {0xD800, 0xF8FF},   {0xFE00, 0xFE0F},    {0xFEFF, 0xFEFF}, {0xFFA0, 0xFFA0},
    {0xFFF0, 0xFFFB}, {0xE0000, 0xE0FFF}, {0xF0000, 0x10FFFF},
};

bool isNoncharacter(char32_t c) {
    // Besides the one block, these are the last two codes of each 65536: the mask drops the lowest
    // bit and those above the sixteenth, so FFFEh, FFFFh and 1FFFEh all match.
    return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
}

bool showsAsItself(char32_t c) {
    return c <= 0x10FFFF && !isNoncharacter(c) &&
           std::none_of(std::begin(unshown), std::end(unshown), [&](const CodeRange& range) {
               return c >= range.first && c <= range.last;
           });
}

std::string characterNamed(char32_t c, CharacterShown shown) {
    if (shown == CharacterShown::itself && showsAsItself(c)) {
        return "'" + utf8Text(c) + "' (" + codeOf(c) + ")";
    }
    return codeOf(c);
}

std::string whatFailed(const FilterFailure& failure, Charset charset, CharacterShown shown) {
    const std::string set(charsetName(charset));
    // The kind decides what failure.value means: a character for noByte, a byte for the other two.
    // Invalid UTF-8 leaves the switch for the return below, which thus ends the function on every
    // path.
    switch (failure.kind) {
        case FilterFailure::Kind::noCharacter:
            return "byte " + hexByte(failure.value) + " has no character in " + set;
        case FilterFailure::Kind::noByte:
            return characterNamed(failure.value, shown) + " has no byte in " + set;
        case FilterFailure::Kind::invalidUtf8:
            break;
    }
    return "byte " + hexByte(failure.value) + " at offset " + std::to_string(failure.offset) +
           " is not UTF-8";
}

}  // namespace

std::string utf8Text(char32_t c) {
    const FilterStep step = utf8Of(c);
    const FilterStep::Bytes bytes = step.bytes();
    // Only the first step.count bytes belong to the character; the rest of the array must stay out
    // of the text.
    return std::string(bytes.begin(), bytes.begin() + step.count);
}

std::string_view charsetName(Charset charset) {
    const auto named =
        std::find_if(charsetNames.begin(), charsetNames.end(),
                     [&](const CharsetName& name) { return name.charset == charset; });
    // A set without an entry in charsetNames gives an empty name, not an error, and the message
    // then simply lacks it.
    return named == charsetNames.end() ? std::string_view{} : named->name;
}

std::string failureWords(const FilterFailure& failure, Charset charset, CharacterShown shown) {
    return "line " + std::to_string(failure.line) + ", column " + std::to_string(failure.column) +
           ": " + whatFailed(failure, charset, shown);
}

}  // namespace retrotext
