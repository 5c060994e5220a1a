#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "formats/text_format.h"

namespace retrotext {

// Where a file's text ends: at its first end mark (CP/M text, and a file
// whose format is detected), or nowhere, every byte being text (unix, dos or
// mac text as --from gives it, where an end mark is an ordinary byte).
enum class TextExtent { toFirstEndMark, wholeFile };

// A text that holds more stray control bytes than one in this many is no
// text: real texts hold none or a few in many thousands, where random and
// compressed bytes and machine code hold one in ten or more.
inline constexpr std::uint64_t strayControlLimit = 100;

// Whether `offset` lies in a text that ends at `textEnd`, its first end mark,
// where it has one.
inline bool inText(std::optional<std::uint64_t> offset, std::optional<std::uint64_t> textEnd) {
    return offset && (!textEnd || *offset < *textEnd);
}

// What tells a WordStar document in its text: the soft line ends (8Dh 0Ah)
// that WordStar ends the lines it wraps with, those of them right after a
// word end that bit 7 marks (a soft blank A0h, or a letter or punctuation
// with bit 7 set, one that UTF-8 does not begin a character of two bytes
// with, C2h-DFh), and its print controls. Soft line ends are counted until
// they settle what sayWordStar() says: the first of them where there are
// print controls before it, else the first `softLineEndsJudged`, so that a
// document's text needs no closer look at each of its lines.
struct WordStarMarks {
    static constexpr std::uint64_t softLineEndsJudged = 64;

    std::uint64_t softLineEnds = 0;
    std::uint64_t markedSoftLineEnds = 0;
    std::uint64_t printControls = 0;

    bool operator==(const WordStarMarks&) const = default;

    // Soft line ends, and either print controls or at least half of them
    // after a marked word end: a soft line end alone may be a letter 8Dh at
    // a line's end in an 8-bit character set (i grave in CP437), or the
    // last byte of a UTF-8 character, but neither comes after a marked word
    // end, nor with print controls.
    bool sayWordStar() const {
        return softLineEnds > 0 && (printControls > 0 || 2 * markedSoftLineEnds >= softLineEnds);
    }

    bool settled() const {
        return softLineEnds == softLineEndsJudged || (softLineEnds > 0 && printControls > 0);
    }
};

// What detection goes by, and its rules. Offsets are from the start of the
// file.
struct FormatEvidence {
    std::uint64_t size = 0;
    std::optional<std::uint64_t> firstNul;
    std::optional<std::uint64_t> firstEndMark;
    bool crLfInText = false;
    bool carriageReturnInText = false;
    bool lineFeedInText = false;
    // The kind of binary file that the first bytes show (binarySignature()),
    // and whether all of those bytes are in, so that more cannot change it.
    std::optional<std::string_view> signature;
    bool signatureFinal = false;
    // The first NUL after the 128-byte record that holds the first end mark.
    std::optional<std::uint64_t> firstNulPastRecord;
    // Control bytes that text does not hold, anywhere: all but NUL, TAB, LF,
    // CR, FF, BS, ESC and the end mark; not 01h before 40h to 5Fh (an MSX
    // graphic character); not WordStar's print controls (02h, 13h, 14h, 16h,
    // 18h, 19h) where the file holds a WordStar soft line end (8Dh 0Ah).
    std::uint64_t strayControls = 0;
    // The end marks and NULs after the first end mark in its record.
    std::uint64_t recordPadding = 0;
    // In the text before its first NUL, where one makes the file binary.
    WordStarMarks wordStar;
    // Where the detection checks UTF-8 (FormatDetector): whether the bytes
    // hold some above 7Fh and are valid UTF-8 all through, a character that
    // the last of them begin allowed, as a stream's first block may end
    // inside one.
    bool utf8AboveAscii = false;

    bool operator==(const FormatEvidence&) const = default;

    bool nulInText() const { return inText(firstNul, firstEndMark); }

    // The first NUL that makes the file binary: in its text, or where the
    // text ends at its end mark, past that mark's record too.
    std::optional<std::uint64_t> bindingNul(TextExtent extent) const {
        if (extent == TextExtent::wholeFile || nulInText()) {
            return firstNul;
        }
        return firstNulPastRecord;
    }

    // Why the file is binary, in a few words ("PNG image", "NUL at byte 9",
    // "31 control bytes in 400"), judging the bytes in as all of it;
    // none where it is text. Bytes are numbered from 1.
    std::optional<std::string> binaryReason(TextExtent extent) const {
        if (signature) {
            return std::string(*signature);
        }
        if (const std::optional<std::uint64_t> nul = bindingNul(extent)) {
            return "NUL at byte " + std::to_string(*nul + 1);
        }
        const std::uint64_t judged = size - recordPadding;
        if (strayControls * strayControlLimit > judged) {
            return std::to_string(strayControls) + " control bytes in " + std::to_string(judged);
        }
        return std::nullopt;
    }

    // By the first rule that holds, judging the bytes in as all of the file:
    // binary by binaryReason(), unless forced; cpm with an end mark; dos
    // with a CR LF in the text; mac with a CR and no LF at all; unix. Text
    // with CR LFs and bare CRs is dos, with bare LFs and bare CRs unix.
    TextFormat detectedFormat(bool force) const {
        if (!force && binaryReason(TextExtent::toFirstEndMark)) {
            return TextFormat::binary;
        }
        if (firstEndMark) {
            return TextFormat::cpmText;
        }
        if (crLfInText) {
            return TextFormat::dosText;
        }
        return carriageReturnInText && !lineFeedInText ? TextFormat::macText : TextFormat::unixText;
    }

    // Whether more bytes could still make the text, judged as text, of
    // `format`: none could unmake an end mark or a line end already seen.
    bool mayYetBe(TextFormat format) const {
        switch (format) {
            case TextFormat::unixText:
                return !firstEndMark && !crLfInText;
            case TextFormat::dosText:
                return !firstEndMark;
            case TextFormat::macText:
                return !firstEndMark && !lineFeedInText;
            case TextFormat::cpmText:
            case TextFormat::binary:
                break;
        }
        return true;
    }
};

}  // namespace retrotext
