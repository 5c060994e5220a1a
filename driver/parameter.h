#pragma once

#include <string>
#include <string_view>

namespace retrotext {

// The first run of bytes above 20h, compared unsigned: every byte at or below
// 20h separates, there is no quoting, and the rest is ignored. Empty when the
// text holds no such byte.
std::string firstParameter(std::string_view argumentText);

}  // namespace retrotext
