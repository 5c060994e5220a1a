#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "filters/charset.h"

namespace retrotext {

// Where a byte, or an MSX graphic, has no character.
inline constexpr char32_t noCodePoint = 0xFFFFFFFF;

// The MSX graphics are written as this byte, then one of 41h to 5Fh.
inline constexpr std::uint8_t graphicPrefix = 0x01;
inline constexpr std::uint8_t firstGraphic = 0x41;
inline constexpr std::size_t graphicCount = 31;

inline constexpr bool isGraphicSecond(std::uint8_t byte) {
    return byte >= firstGraphic && byte < firstGraphic + graphicCount;
}

// A character beyond ASCII and the byte, or the two, that stand for it.
struct EncodedCharacter {
    char32_t codePoint;
    std::uint8_t count;
    std::array<std::uint8_t, 2> bytes;
};

// One character set, made at build time from its table in filters/charsets/.
struct CharsetTable {
    std::array<char32_t, 256> characterOfByte;              // ASCII below 80h but where remapped
    std::array<char32_t, graphicCount> characterOfGraphic;  // noCodePoint without graphics
    bool hasGraphics;
    // Every character beyond ASCII that some byte stands for, by code point;
    // ASCII stands for itself whatever byte the set gives it.
    std::span<const EncodedCharacter> encoding;
};

struct NamedCharsetTable {
    std::string_view name;  // as charsetNames gives it
    const CharsetTable* table;
};

// Every set that has a table, as the build made them.
std::span<const NamedCharsetTable> charsetTables();

// The table of a set; none for the sets without (none, wordStar).
const CharsetTable* charsetTable(Charset charset);

// The set's bytes for a code point beyond ASCII, or none.
const EncodedCharacter* encodingOf(const CharsetTable& table, char32_t codePoint);

}  // namespace retrotext
