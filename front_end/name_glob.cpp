#include "front_end/name_glob.h"

#include <cstddef>
#include <optional>

namespace retrotext {
namespace {

unsigned char byteAt(std::string_view text, std::size_t at) {
    return static_cast<unsigned char>(text[at]);
}

// The length of the character that `text` starts with: a UTF-8 lead byte and
// all its continuation bytes, else the one byte.
std::size_t characterLength(std::string_view text) {
    const unsigned char lead = byteAt(text, 0);
    const std::size_t whole = lead >= 0xF8   ? 1
                              : lead >= 0xF0 ? 4
                              : lead >= 0xE0 ? 3
                              : lead >= 0xC0 ? 2
                                             : 1;
    std::size_t length = 1;
    while (length < whole && length < text.size() && (byteAt(text, length) & 0xC0) == 0x80) {
        ++length;
    }
    return length == whole ? whole : 1;
}

// A character as characterLength() cuts it, by its code point; a byte that
// starts no sequence by its own value.
char32_t codePointOf(std::string_view character) {
    if (character.size() == 1) {
        return byteAt(character, 0);
    }
    char32_t value = byteAt(character, 0) & (0x7F >> character.size());
    for (std::size_t at = 1; at < character.size(); ++at) {
        value = (value << 6) | (byteAt(character, at) & 0x3F);
    }
    return value;
}

char32_t lowerCase(char32_t c) {
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

char32_t upperCase(char32_t c) {
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

bool inRange(char32_t c, char32_t low, char32_t high, LetterCase letterCase) {
    const auto within = [&](char32_t form) { return low <= form && form <= high; };
    return within(c) ||
           (letterCase == LetterCase::ignored && (within(lowerCase(c)) || within(upperCase(c))));
}

// One element of a glob: how many of its bytes it takes, and whether it
// matches the name's character at hand.
struct Element {
    std::size_t length;
    bool matches;
};

// The character that stands for itself at `at`, a '\' before it taken too.
struct Literal {
    std::size_t length;
    char32_t value;
};

Literal literalAt(std::string_view glob, std::size_t at) {
    const std::size_t escape = glob[at] == '\\' && at + 1 < glob.size() ? 1 : 0;
    const std::size_t length = characterLength(glob.substr(at + escape));
    return {escape + length, codePointOf(glob.substr(at + escape, length))};
}

// A set "[...]" at the start of `glob`; none where no ']' closes it.
std::optional<Element> setAt(std::string_view glob, char32_t c, LetterCase letterCase) {
    std::size_t at = 1;
    const bool negated = at < glob.size() && (glob[at] == '!' || glob[at] == '^');
    at += negated ? 1 : 0;
    bool found = false;
    for (bool first = true; at < glob.size(); first = false) {
        if (glob[at] == ']' && !first) {
            return Element{at + 1, found != negated};
        }
        const Literal low = literalAt(glob, at);
        at += low.length;
        Literal high = low;
        if (at + 1 < glob.size() && glob[at] == '-' && glob[at + 1] != ']') {
            high = literalAt(glob, at + 1);
            at += 1 + high.length;
        }
        found = found || inRange(c, low.value, high.value, letterCase);
    }
    return std::nullopt;
}

Element elementAt(std::string_view glob, std::string_view character, LetterCase letterCase) {
    const char32_t c = codePointOf(character);
    if (glob[0] == '?') {
        return {1, true};
    }
    if (glob[0] == '[') {
        if (const std::optional<Element> set = setAt(glob, c, letterCase)) {
            return *set;
        }
    }
    const Literal literal = literalAt(glob, 0);
    return {literal.length, inRange(c, literal.value, literal.value, letterCase)};
}

}  // namespace

// Each '*' takes as few characters as it can, and one more each time what
// follows it fails: only the last '*' met needs to be gone back to, as any
// text that an earlier one could take more of, the last one can take too.
bool globMatches(std::string_view glob, std::string_view name, LetterCase letterCase) {
    std::size_t inGlob = 0;
    std::size_t inName = 0;
    std::optional<std::size_t> afterStar;
    std::size_t starTakesUpTo = 0;
    while (inName < name.size()) {
        if (inGlob < glob.size() && glob[inGlob] == '*') {
            afterStar = ++inGlob;
            starTakesUpTo = inName;
            continue;
        }
        const std::string_view character =
            name.substr(inName, characterLength(name.substr(inName)));
        if (inGlob < glob.size()) {
            const Element element = elementAt(glob.substr(inGlob), character, letterCase);
            if (element.matches) {
                inGlob += element.length;
                inName += character.size();
                continue;
            }
        }
        if (!afterStar) {
            return false;
        }
        starTakesUpTo += characterLength(name.substr(starTakesUpTo));
        inName = starTakesUpTo;
        inGlob = *afterStar;
    }
    while (inGlob < glob.size() && glob[inGlob] == '*') {
        ++inGlob;
    }
    return inGlob == glob.size();
}

}  // namespace retrotext
