#pragma once

#include <string_view>

#include "filters/filter_kind.h"

namespace retrotext {

// All that differs between the tools.
struct ToolProfile {
    std::string_view toolName;     // as the usage text shows it
    std::string_view description;  // the usage text's third line
    std::string_view tempName;     // in the current directory
    std::string_view backupName;   // in the current directory
    FilterKind filter;
};

}  // namespace retrotext
