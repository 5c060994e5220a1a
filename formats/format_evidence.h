#pragma once

#include <cstdint>
#include <optional>

#include "formats/text_format.h"

namespace retrotext {

// What detection goes by, and its rule. The text of a file is what comes
// before its first end mark, or all of it where it has none.
struct FormatEvidence {
    std::uint64_t size = 0;
    std::optional<std::uint64_t> firstNul;  // offsets from the start of the file
    std::optional<std::uint64_t> firstEndMark;
    bool crLfInText = false;

    bool operator==(const FormatEvidence&) const = default;

    bool nulInText() const { return firstNul && (!firstEndMark || *firstNul < *firstEndMark); }

    // By the first rule that holds: binary with a NUL in the text, unless
    // forced; cpm with an end mark; dos with a CR LF; unix.
    TextFormat detectedFormat(bool force) const {
        if (nulInText() && !force) {
            return TextFormat::binary;
        }
        if (firstEndMark) {
            return TextFormat::cpmText;
        }
        return crLfInText ? TextFormat::dosText : TextFormat::unixText;
    }
};

}  // namespace retrotext
