#include "formats/text_format.h"

namespace retrotext {
namespace {

constexpr FilterKind cutAndStrip[] = {FilterKind::endMarkCut, FilterKind::crStrip};
constexpr FilterKind cutAndWiden[] = {FilterKind::endMarkCut, FilterKind::lfWiden};
constexpr FilterKind widenAndRecord[] = {FilterKind::lfWiden, FilterKind::cpmRecord};
constexpr FilterKind strip[] = {FilterKind::crStrip};
constexpr FilterKind widen[] = {FilterKind::lfWiden};

using Filters = std::span<const FilterKind>;

// By the format from (rows) and to (columns): unix, dos, cpm. Unix and DOS
// text may hold an end mark as an ordinary byte; only CP/M text ends there.
constexpr Filters conversions[3][3] = {
    {Filters(), widen, widenAndRecord},
    {strip, widen, widenAndRecord},
    {cutAndStrip, cutAndWiden, widenAndRecord},
};

// Detected unix and dos text hold no end mark, so the cut changes nothing
// there; only bare CRs, which unix text may hold, make the difference.
constexpr Filters whileDetecting[3] = {cutAndStrip, cutAndWiden, widenAndRecord};

}  // namespace

std::optional<TextFormat> parseTextFormat(std::string_view name) {
    for (const FormatName& known : commandLineFormats) {
        if (known.name == name) {
            return known.format;
        }
    }
    return std::nullopt;
}

std::string_view formatName(TextFormat format) {
    switch (format) {
        case TextFormat::unixText:
            return "unix";
        case TextFormat::dosText:
            return "dos";
        case TextFormat::cpmText:
            return "cpm";
        case TextFormat::binary:
            return "binary";
    }
    return {};
}

std::span<const FilterKind> conversionFilters(TextFormat from, TextFormat to) {
    if (from == TextFormat::binary || to == TextFormat::binary) {
        return {};
    }
    return conversions[static_cast<std::size_t>(from)][static_cast<std::size_t>(to)];
}

std::span<const FilterKind> filtersWhileDetecting(TextFormat to) {
    if (to == TextFormat::binary) {
        return {};
    }
    return whileDetecting[static_cast<std::size_t>(to)];
}

}  // namespace retrotext
