#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "filters/filter_kind.h"

namespace retrotext {

// The kinds of text a file can hold. The names end in Text because the GNU
// modes of the compilers define `unix` as a macro.
enum class TextFormat {
    unixText,  // lines end in LF
    dosText,   // lines end in CR LF
    cpmText,   // ends at an end mark, in whole 128-byte records (MSX text too)
    macText,   // lines end in CR alone (classic Mac OS, Apple II)
    binary,    // no text at all (see FormatEvidence): only ever detected, never converted
};

// Every format of text, which detection may find.
inline constexpr TextFormat textFormats[] = {TextFormat::unixText, TextFormat::dosText,
                                             TextFormat::cpmText, TextFormat::macText};

struct FormatName {
    std::string_view name;
    TextFormat format;
};

// The names a command line gives the formats, in the order its help lists
// them; "msx" is another name for cpm.
inline constexpr std::array<FormatName, 5> commandLineFormats{{
    {"unix", TextFormat::unixText},
    {"dos", TextFormat::dosText},
    {"cpm", TextFormat::cpmText},
    {"msx", TextFormat::cpmText},
    {"mac", TextFormat::macText},
}};

// The format a command line names, one of commandLineFormats spelled as it
// is there; none for any other name, "binary" included.
std::optional<TextFormat> parseTextFormat(std::string_view name);

// "unix", "dos", "cpm", "mac" or "binary".
std::string_view formatName(TextFormat format);

// The filters that convert text of a known format `from` to `to`, one after
// another; none where the text stays as it is, and none for binary, which
// is never converted.
std::span<const FilterKind> conversionFilters(TextFormat from, TextFormat to);

// The filters that convert to `to` text whose format is detected while it is
// converted: the same for every format detected but those that
// convertedWhileDetecting() leaves out. None for binary.
std::span<const FilterKind> filtersWhileDetecting(TextFormat to);

// Whether filtersWhileDetecting(to) convert text detected `from` as
// conversionFilters(from, to) do: not for unix text going to unix, which
// stays as it is (they would drop its bare CRs), nor for mac text going to
// any other format (they would join its lines, or leave them as they are).
bool convertedWhileDetecting(TextFormat from, TextFormat to);

}  // namespace retrotext
