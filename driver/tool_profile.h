#pragma once

#include <string_view>

#include "driver/text_filter.h"

namespace retrotext {

// All that differs between the tools.
struct ToolProfile {
    std::string_view toolName;     // as the usage text shows it
    std::string_view description;  // the usage text's third line
    std::string_view tempName;     // in the current directory
    std::string_view backupName;   // in the current directory
    TextFilter& filter;
};

}  // namespace retrotext
