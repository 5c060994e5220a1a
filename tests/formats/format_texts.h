#pragma once

#include <optional>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "filters/filter_kind.h"
#include "formats/binary_signatures.h"
#include "formats/format_evidence.h"
#include "formats/text_conversion.h"
#include "formats/text_format.h"
#include "support/block_conversion.h"

namespace retrotext {

inline void PrintTo(TextFormat format, std::ostream* out) {
    *out << formatName(format);
}

inline void PrintTo(Verdict verdict, std::ostream* out) {
    constexpr const char* names[] = {"pending",     "convert", "unchanged", "skipBinary",
                                     "skipEndMark", "fail",    "skipUtf8"};
    *out << names[static_cast<int>(verdict)];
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

// A WordStar document: bit 7 on the last letter of words, soft line ends
// (8Dh 0Ah) in its paragraphs, print controls for bold and underlining.
inline std::string wordStarDocument() {
    std::string text = ".op\r\n";
    for (int line = 0; line < 40; ++line) {
        text +=
            "Th\xE5 \x02quic\xEB\x02 brow\xEE \x13"
            "fo\xF8\x13 jump\xF3 ove\xF2 th\xE5 do\xE7\x8D\n";
    }
    return text + "Th\xE5 end.\r\n\x1A";
}

// MSX text with graphic characters, each 01h and a byte from 40h to 5Fh.
inline std::string msxGraphicsText() {
    std::string text;
    for (char graphic = 0x40; graphic <= 0x5F; ++graphic) {
        text += std::string("\x01") + graphic + "\x01\x57 box\r\n";
    }
    return text + "\x1A";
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
        // A tab after each count of bytes in a line, the line ends' CRs too.
        {"TabsAtEveryColumn", "\t\na\tb\r\nabc\t\rabcdefg\t\nabcdefgh\t\t\n\r\t"},
        // Detected mac, until its late CR LF (dos) or LF (unix, whose bare CRs
        // stay going to unix).
        {"TabsAndBareCrs", longLines("\r")},
        {"TabsAndBareCrsThenLateCrLf", longLines("\r") + "\r\n"},
        {"TabsAndBareCrsThenLateLf", longLines("\r") + "\n"},
        {"MacWithEndMark", "one\rtwo\r\x1Ajunk\r"},
        {"EndMarkWithJunk", "one\r\ntwo\r\n\x1Ajunk\r\nmore\n\x1A\x1A"},
        {"CpmRecordInFormat", record + endMarks(128 - record.size())},
        {"NulInText", "one\r\n\0two\r\n"s},
        {"NulAfterEndMark", "one\r\n\x1A\0\0\0"s},
        {"LongDos", longLines("\r\n")},
        {"LongUnixWithBareCr", longLines("\n") + "\r"},
        {"LongCpmWithJunk", longLines("\r\n") + "\x1A" + longLines("\n")},
        {"LongNulLate", longLines("\n") + "\0"s + longLines("\n")},
        {"Random", randomText(random, 5000, true)},
        {"WordStar", wordStarDocument()},
        {"WordStarControlsWithoutSoftLineEnds", "\x02bold\x02 and \x13under\x13\r\n"},
        {"MsxGraphics", msxGraphicsText()},
        {"MsxPrefixOfNoGraphic", longLines("\n") + "\x01\x01\x01\x01\x01\x01\x01\x01"},
        {"MsxPrefixLast", "abc\x01"},
        {"FewStrayControls", longLines("\r\n") + "\x07\x7F\x10\x0C\x08\x1B"},
        {"ManyStrayControls", "\x07\x11\x12 text\x0E\x0F\r\n"},
        {"NulPaddedRecord", "one\r\n\x1A" + std::string(122, '\0')},
        {"NulPastTheRecord", "one\r\n\x1A" + std::string(130, '\0')},
        {"StrayControlsAfterTheEndMark", "one\r\n\x1A\x03\x04\x05\x06 junk"},
        {"PngSignature", "\x89PNG\r\n\x1A\n"s + longLines("\n")},
        {"Utf8", longLines("\n") + "Gr\xC3\xBC\xC3\x9F"
                                   "e \xE2\x82\xAC \xF0\x9F\x98\x80\n"},
        {"Utf8CutByTheEndMark", "caf\xC3\x1A\xA9\r\n"},
    };
}

// The text of a file: up to its first end mark.
inline std::string textOf(const std::string& file) {
    return file.substr(0, file.find('\x1A'));
}

inline bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The stray control bytes of a file, by their definition.
inline std::uint64_t strayControlsByTheRules(const std::string& file) {
    using namespace std::string_literals;
    const bool wordStar = holds(file, "\x8D\n");
    std::uint64_t stray = 0;
    for (std::size_t at = 0; at < file.size(); ++at) {
        const auto byte = static_cast<std::uint8_t>(file[at]);
        const std::string allowed = "\0\t\n\r\f\b\x1B\x1A"s;
        const std::string wordStarControls = "\x02\x13\x14\x16\x18\x19";
        if (byte >= 0x20 || holds(allowed, std::string(1, file[at]))) {
            continue;
        }
        if (byte == 0x01) {
            const bool graphic =
                at + 1 < file.size() && file[at + 1] >= 0x40 && file[at + 1] <= 0x5F;
            stray += graphic ? 0 : 1;
        } else if (!(wordStar && holds(wordStarControls, std::string(1, file[at])))) {
            ++stray;
        }
    }
    return stray;
}

inline bool hasBinarySignature(const std::string& file) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
    return binarySignature({bytes, std::min(file.size(), signatureSpan)}).has_value();
}

// Whether a byte lies after the first end mark in that mark's record.
inline bool inEndMarkRecord(const std::string& file, std::size_t at) {
    const std::size_t mark = file.find('\x1A');
    return mark != std::string::npos && at > mark && at < (mark / 128 + 1) * 128;
}

// The first NUL that makes a file binary, as its rules say it; `wholeFile`
// where every byte is its text, as for unix or dos given: where not, the
// NULs that pad the end mark's record do not.
inline std::size_t bindingNulByTheRules(const std::string& file, bool wholeFile) {
    for (std::size_t at = 0; at < file.size(); ++at) {
        if (file[at] == '\0' && (wholeFile || !inEndMarkRecord(file, at))) {
            return at;
        }
    }
    return std::string::npos;
}

inline bool binaryByTheRules(const std::string& file, bool wholeFile) {
    if (hasBinarySignature(file) || bindingNulByTheRules(file, wholeFile) != std::string::npos) {
        return true;
    }
    std::uint64_t padding = 0;
    for (std::size_t at = 0; at < file.size(); ++at) {
        padding += inEndMarkRecord(file, at) && (file[at] == '\0' || file[at] == '\x1A') ? 1 : 0;
    }
    return strayControlsByTheRules(file) * strayControlLimit > file.size() - padding;
}

// Detection as its rules say it.
inline TextFormat detectedByTheRules(const std::string& file, bool force) {
    if (!force && binaryByTheRules(file, false)) {
        return TextFormat::binary;
    }
    if (holds(file, "\x1A")) {
        return TextFormat::cpmText;
    }
    if (holds(file, "\r\n")) {
        return TextFormat::dosText;
    }
    return holds(file, "\r") && !holds(file, "\n") ? TextFormat::macText : TextFormat::unixText;
}

// Blocks of the sizes given in turn, as many as the file needs.
template <typename Scan>
void feedInBlocks(Scan& scan, const std::string& file, std::span<const std::size_t> sizes) {
    for (std::size_t at = 0, turn = 0; at < file.size(); ++turn) {
        const std::size_t n = std::min(sizes[turn % sizes.size()], file.size() - at);
        scan.add(bytesOf(file).subspan(at, n));
        at += n;
    }
}

inline constexpr TextFormat textFormats[] = {TextFormat::unixText, TextFormat::dosText,
                                             TextFormat::cpmText, TextFormat::macText};

}  // namespace retrotext::testing
