#include "front_end/quoted_name.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace retrotext {
namespace {

struct Utf8Character {
    char32_t codePoint;
    std::size_t length;  // in bytes
};

// The character that the UTF-8 bytes at the start of `text` (not empty)
// make; none where they make no well-formed one: a stray continuation byte,
// a character cut short, a longer form than its code point needs, a
// surrogate, or a code point past 10FFFFh.
std::optional<Utf8Character> decodeUtf8(std::string_view text) {
    const auto lead = static_cast<std::uint8_t>(text.front());
    Utf8Character character{};
    if (lead >= 0xC0 && lead < 0xE0) {
        character = {lead & 0x1Fu, 2};
    } else if (lead >= 0xE0 && lead < 0xF0) {
        character = {lead & 0x0Fu, 3};
    } else if (lead >= 0xF0 && lead < 0xF8) {
        character = {lead & 0x07u, 4};
    } else {
        return std::nullopt;
    }
    if (text.size() < character.length) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < character.length; ++i) {
        const auto continuation = static_cast<std::uint8_t>(text[i]);
        if ((continuation & 0xC0) != 0x80) {
            return std::nullopt;
        }
        character.codePoint = character.codePoint << 6 | (continuation & 0x3Fu);
    }
    // The least code point that needs each length.
    constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    const char32_t codePoint = character.codePoint;
    if (codePoint < least[character.length] || (codePoint >= 0xD800 && codePoint <= 0xDFFF) ||
        codePoint > 0x10FFFF) {
        return std::nullopt;
    }
    return character;
}

// C0's, DEL and C1's: what terminals act on instead of showing (C1's 9Bh
// opens an escape sequence on some).
bool isControl(char32_t codePoint) {
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
}

// The line and paragraph separators end a line where a viewer follows
// Unicode, as a newline does.
bool separatesLines(char32_t codePoint) {
    return codePoint == 0x2028 || codePoint == 0x2029;
}

// How many bytes at the start of `text` (not empty) make one character that
// shows as it is; 0 where the first byte is to be escaped.
std::size_t printableLength(std::string_view text, CharacterSet characters) {
    const auto first = static_cast<std::uint8_t>(text.front());
    if (first < 0x80) {
        return isControl(first) ? 0 : 1;
    }
    if (characters == CharacterSet::ascii) {
        return 0;
    }
    const std::optional<Utf8Character> character = decodeUtf8(text);
    if (!character || isControl(character->codePoint) || separatesLines(character->codePoint)) {
        return 0;
    }
    return character->length;
}

// A byte inside $'...': bell, backspace, tab, newline, vertical tab, form
// feed and carriage return (07h to 0Dh) by their letters, any other by three
// octal digits.
std::string escaped(std::uint8_t byte) {
    constexpr std::string_view letters = "abtnvfr";
    if (byte >= '\a' && byte <= '\r') {
        return {'\\', letters[byte - '\a']};
    }
    return {'\\', static_cast<char>('0' + (byte >> 6)), static_cast<char>('0' + (byte >> 3 & 7)),
            static_cast<char>('0' + (byte & 7))};
}

// The shell-escape form, built a piece at a time: one pair of single quotes
// around the whole, left for $'...' before a byte to escape, and reopened
// before the next character that shows as it is. A single quote can stand
// in neither, so it closes whichever is open, comes as \', and reopens the
// plain quotes.
class ShellEscaped {
public:
    void addPrintable(std::string_view character) {
        if (inEscapes_) {
            text_ += "''";
            inEscapes_ = false;
        }
        text_ += character;
    }

    void addSingleQuote() {
        text_ += "'\\''";
        inEscapes_ = false;
    }

    void addEscaped(std::uint8_t byte) {
        if (!inEscapes_) {
            text_ += "'$'";
            inEscapes_ = true;
        }
        text_ += escaped(byte);
        escapedAny_ = true;
    }

    bool escapedAny() const { return escapedAny_; }

    std::string finished() && { return std::move(text_) + "'"; }

private:
    std::string text_ = "'";
    bool inEscapes_ = false;
    bool escapedAny_ = false;
};

}  // namespace

std::string quotedName(std::string_view name, CharacterSet characters) {
    ShellEscaped quoted;
    for (std::size_t at = 0; at < name.size();) {
        const std::string_view rest = name.substr(at);
        const std::size_t length = printableLength(rest, characters);
        if (length == 0) {
            quoted.addEscaped(static_cast<std::uint8_t>(rest.front()));
            ++at;
        } else {
            if (rest.front() == '\'') {
                quoted.addSingleQuote();
            } else {
                quoted.addPrintable(rest.substr(0, length));
            }
            at += length;
        }
    }
    return quoted.escapedAny() ? std::move(quoted).finished() : std::string(name);
}

}  // namespace retrotext
