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
    binary,    // no text at all (see FormatEvidence): only ever detected, never converted
};

struct FormatName {
    std::string_view name;
    TextFormat format;
};

// The names a command line gives the formats, in the order its help lists
// them; "msx" is another name for cpm.
inline constexpr std::array<FormatName, 4> commandLineFormats{{
    {"unix", TextFormat::unixText},
    {"dos", TextFormat::dosText},
    {"cpm", TextFormat::cpmText},
    {"msx", TextFormat::cpmText},
}};

// The format a command line names, one of commandLineFormats spelled as it
// is there; none for any other name, "binary" included.
std::optional<TextFormat> parseTextFormat(std::string_view name);

// "unix", "dos", "cpm" or "binary".
std::string_view formatName(TextFormat format);

// The filters that convert text of a known format `from` to `to`, one after
// another; none where the text stays as it is, and none for binary, which
// is never converted.
std::span<const FilterKind> conversionFilters(TextFormat from, TextFormat to);

// The filters that convert to `to` text whose format is detected while it is
// converted: the same for every format detected, but for unix text going to
// unix, which stays as it is (these filters would drop its bare CRs). None
// for binary.
std::span<const FilterKind> filtersWhileDetecting(TextFormat to);

}  // namespace retrotext
