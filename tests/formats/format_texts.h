#pragma once

#include <optional>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "filters/filter_kind.h"
#include "formats/text_format.h"
#include "support/block_conversion.h"

namespace retrotext {

inline void PrintTo(TextFormat format, std::ostream* out) {
    *out << formatName(format);
}

}  // namespace retrotext

// Texts of every kind that the formats tell apart, and the formats' rules
// written out plainly, for the formats' tests to hold the fast ways to.
namespace retrotext::testing {

struct NamedText {
    const char* name;
    std::string text;
};

inline std::string endMarks(std::size_t n) {
    return std::string(n, '\x1A');
}

// Long enough that every fast path runs, and its counts are added up more
// than once, before the byte that matters.
inline std::string longLines(const std::string& lineEnd) {
    std::string text;
    for (int line = 0; line < 300; ++line) {
        text += "\tline " + std::to_string(line) + " of some text" + lineEnd;
    }
    return text;
}

inline std::vector<NamedText> sampleTexts() {
    using namespace std::string_literals;
    std::mt19937 random(19);
    const std::string record = "PROGRAM A;\r\nBEGIN\r\n\tWRITELN\r\nEND.\r\n";
    return {
        {"Empty", ""},
        {"CrLf", "one\r\ntwo\r\n"},
        // Its only CR ends the first group of 16 bytes, and its LF begins the next.
        {"OneCrLfAcrossGroups", std::string(15, 'x') + "\r\n" + std::string(40, 'y')},
        {"BareLf", "one\ntwo\n"},
        {"Mixed", "one\r\ntwo\nthree\rfour\r\n\r"},
        {"Tabs", "\tone\t\r\n\t\ttwo\r\n"},
        {"EndMarkWithJunk", "one\r\ntwo\r\n\x1Ajunk\r\nmore\n\x1A\x1A"},
        {"CpmRecordInFormat", record + endMarks(128 - record.size())},
        {"NulInText", "one\r\n\0two\r\n"s},
        {"NulAfterEndMark", "one\r\n\x1A\0\0\0"s},
        {"LongDos", longLines("\r\n")},
        {"LongUnixWithBareCr", longLines("\n") + "\r"},
        {"LongCpmWithJunk", longLines("\r\n") + "\x1A" + longLines("\n")},
        {"LongNulLate", longLines("\n") + "\0"s + longLines("\n")},
        {"Random", randomText(random, 5000, true)},
    };
}

// The text of a file: up to its first end mark.
inline std::string textOf(const std::string& file) {
    return file.substr(0, file.find('\x1A'));
}

inline bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Detection as its rules say it.
inline TextFormat detectedByTheRules(const std::string& file, bool force) {
    if (holds(textOf(file), std::string(1, '\0')) && !force) {
        return TextFormat::binary;
    }
    if (holds(file, "\x1A")) {
        return TextFormat::cpmText;
    }
    return holds(file, "\r\n") ? TextFormat::dosText : TextFormat::unixText;
}

inline constexpr TextFormat textFormats[] = {TextFormat::unixText, TextFormat::dosText,
                                             TextFormat::cpmText};

}  // namespace retrotext::testing
