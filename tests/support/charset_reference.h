#pragma once

// The character sets as their table files give them, read plainly, and what
// decoding and encoding make of bytes by those tables alone: the oracle
// that the filters and the conversions that use them are held to.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filters/charset.h"

namespace retrotext::testing {

inline std::string utf8(char32_t c) {
    std::string bytes;
    const auto add = [&](char32_t byte) { bytes += static_cast<char>(byte); };
    if (c < 0x80) {
        add(c);
    } else if (c < 0x800) {
        add(0xC0 | c >> 6);
        add(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        add(0xE0 | c >> 12);
        add(0x80 | (c >> 6 & 0x3F));
        add(0x80 | (c & 0x3F));
    } else {
        add(0xF0 | c >> 18);
        add(0x80 | (c >> 12 & 0x3F));
        add(0x80 | (c >> 6 & 0x3F));
        add(0x80 | (c & 0x3F));
    }
    return bytes;
}

inline std::string byte(std::size_t value) {
    return std::string(1, static_cast<char>(value));
}

inline std::string_view nameOf(Charset charset) {
    for (const CharsetName& named : charsetNames) {
        if (named.charset == charset) {
            return named.name;
        }
    }
    return {};
}

// A table file's lines: a byte, or two, and the code point they stand for.
struct TableLine {
    std::string bytes;
    char32_t codePoint;
};

inline std::vector<TableLine> tableLines(std::string_view name) {
    std::ifstream file(std::string(RETROTEXT_SOURCE_DIR) + "/filters/charsets/" +
                       std::string(name) + ".tsv");
    EXPECT_TRUE(file) << name;
    std::vector<TableLine> lines;
    for (std::string line; std::getline(file, line);) {
        const std::size_t tabAt = line.find("\tU+");
        if (line.starts_with('#') || tabAt == std::string::npos) {
            continue;
        }
        std::string bytes;
        for (std::size_t at = 0; at < tabAt; at += 3) {
            bytes += byte(std::stoul(line.substr(at, 2), nullptr, 16));
        }
        lines.push_back(
            {bytes, static_cast<char32_t>(std::stoul(line.substr(tabAt + 3), nullptr, 16))});
    }
    return lines;
}

// Bytes decoded by the table: a pair where the table has one, else a byte
// the table names, else a byte below 80h as itself; none where a byte has
// no character.
inline std::optional<std::string> decodedByTheTable(Charset charset, const std::string& bytes) {
    std::map<std::string, char32_t> characters;
    for (const TableLine& line : tableLines(nameOf(charset))) {
        characters[line.bytes] = line.codePoint;
    }
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (const auto pair = characters.find(bytes.substr(i, 2));
            pair != characters.end() && pair->first.size() == 2) {
            text += utf8(pair->second);
            ++i;
        } else if (const auto one = characters.find(bytes.substr(i, 1)); one != characters.end()) {
            text += utf8(one->second);
        } else if (static_cast<std::uint8_t>(bytes[i]) < 0x80) {
            text += bytes[i];
        } else {
            return std::nullopt;
        }
    }
    return text;
}

// Whether text is UTF-8 by its definition: each character whole, in its
// shortest form, no surrogate, nothing past U+10FFFF.
inline bool isUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        const std::size_t length = lead < 0x80                   ? 1
                                   : lead >= 0xC2 && lead < 0xE0 ? 2
                                   : lead >= 0xE0 && lead < 0xF0 ? 3
                                   : lead >= 0xF0 && lead < 0xF5 ? 4
                                                                 : 0;
        if (length == 0) {
            return false;
        }
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        std::size_t k = 1;
        for (; k < length && i + k < text.size(); ++k) {
            const auto next = static_cast<std::uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            c = c << 6 | (next & 0x3F);
        }
        if (k < length) {
            return false;
        }
        constexpr char32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < shortest[length] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
            return false;
        }
        i += length;
    }
    return true;
}

// UTF-8 encoded by the table, a byte-order mark at the start dropped: ASCII
// as itself, every other character as the bytes the table gives it; none
// where one has none. The text must be valid UTF-8.
inline std::optional<std::string> encodedByTheTable(Charset charset, const std::string& text) {
    std::map<std::string, std::string> bytesOf;
    for (const TableLine& line : tableLines(nameOf(charset))) {
        bytesOf[utf8(line.codePoint)] = line.bytes;
    }
    const std::string mark = "\xEF\xBB\xBF";
    std::string bytes;
    for (std::size_t i = text.starts_with(mark) ? mark.size() : 0; i < text.size();) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const std::string character = text.substr(i, length);
        i += length;
        if (length == 1) {
            bytes += character;
        } else if (const auto found = bytesOf.find(character); found != bytesOf.end()) {
            bytes += found->second;
        } else {
            return std::nullopt;
        }
    }
    return bytes;
}

}  // namespace retrotext::testing
