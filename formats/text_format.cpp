#include "formats/text_format.h"

namespace retrotext {
namespace {

constexpr FilterKind cutAndStrip[] = {FilterKind::endMarkCut, FilterKind::crStrip};
constexpr FilterKind cutAndWiden[] = {FilterKind::endMarkCut, FilterKind::lfWiden};
constexpr FilterKind widenAndRecord[] = {FilterKind::lfWiden, FilterKind::cpmRecord};
constexpr FilterKind cutAndNarrow[] = {FilterKind::endMarkCut, FilterKind::lfToCr};
constexpr FilterKind crWidenAndRecord[] = {FilterKind::crWiden, FilterKind::cpmRecord};
constexpr FilterKind strip[] = {FilterKind::crStrip};
constexpr FilterKind widen[] = {FilterKind::lfWiden};
constexpr FilterKind narrow[] = {FilterKind::lfToCr};
constexpr FilterKind crToLf[] = {FilterKind::crToLf};
constexpr FilterKind crWiden[] = {FilterKind::crWiden};

using Filters = std::span<const FilterKind>;

// By the format from (rows) and to (columns): unix, dos, cpm, mac. Unix, DOS
// and Mac text may hold an end mark as an ordinary byte; only CP/M text ends
// there. Going to mac, a CR LF, which unix text holds only as a CR before
// its line end, becomes one CR, as a bare LF does; from mac, a CR LF stays.
constexpr Filters conversions[4][4] = {
    {Filters(), widen, widenAndRecord, narrow},
    {strip, widen, widenAndRecord, narrow},
    {cutAndStrip, cutAndWiden, widenAndRecord, cutAndNarrow},
    {crToLf, crWiden, crWidenAndRecord, Filters()},
};

// Detected unix, dos and mac text hold no end mark, so the cut changes
// nothing there; bare CRs, which unix text may hold, and mac text's line
// ends make the difference.
constexpr Filters whileDetecting[4] = {cutAndStrip, cutAndWiden, widenAndRecord, cutAndNarrow};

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
        case TextFormat::macText:
            return "mac";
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

// Detected mac text holds no LF, which is all that the filters while
// detecting going to mac change besides an end mark.
bool convertedWhileDetecting(TextFormat from, TextFormat to) {
    if (from == TextFormat::macText) {
        return to == TextFormat::macText;
    }
    return from != TextFormat::unixText || to != TextFormat::unixText;
}

}  // namespace retrotext
