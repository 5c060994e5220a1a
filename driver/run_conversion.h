#pragma once

#include <string_view>

#include "driver/tool_profile.h"

namespace retrotext {

// The whole life of one tool, from the text of its command line (after the
// program's name) to its exit status: the usage text without a file name;
// otherwise the named file converted through the profile's filter into the
// temporary file, the original kept under the backup name, and the converted
// text put under the file's name. Every failure of a checked step ends the
// program through the failure stop.
[[noreturn]] void runConversion(const ToolProfile& profile, std::string_view argumentText);

}  // namespace retrotext
