#pragma once

// The four tools: what each prints, the names of its files, and its filter.
// The build reads this table too, for the programs, their manual pages, the
// packages and the fuzz targets, so each profile stays on one line.

#include <algorithm>
#include <string>
#include <string_view>

#include "driver/tool_profile.h"

namespace retrotext::tools {

// clang-format off
inline constexpr ToolProfile recpad{"RECPAD", "where filename is DOS text file to convert to CP/M Turbo Pascal 3 format", "CPMTEMP.$$$", "before.cpm", FilterKind::cpmRecord};
inline constexpr ToolProfile cradd{"CRADD", "where filename is Unix text file to convert to DOS", "UXTEMP.$$$", "before.ux", FilterKind::lfWiden};
inline constexpr ToolProfile ztrim{"ZTRIM", "where filename is text file MSX Turbo Pascal text format to convert to DOS", "MSXTEMP.$$$", "before.dos", FilterKind::endMarkCut};
inline constexpr ToolProfile crstrip{"CRSTRIP", "where filename is DOS text file to convert to Unix", "UXTEMP.$$$", "before.ux", FilterKind::crStrip};
// clang-format on

inline constexpr const ToolProfile* all[] = {&recpad, &cradd, &ztrim, &crstrip};

// The program's name: "recpad" for RECPAD.
inline std::string programName(const ToolProfile& tool) {
    std::string name(tool.toolName);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return static_cast<char>(c - 'A' + 'a'); });
    return name;
}

// The tool of that program name, or none.
inline const ToolProfile* named(std::string_view program) {
    const auto found = std::find_if(std::begin(all), std::end(all),
                                    [&](const ToolProfile* tool) { return programName(*tool) == program; });
    return found == std::end(all) ? nullptr : *found;
}

}  // namespace retrotext::tools
