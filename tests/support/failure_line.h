#pragma once

#include <string>

namespace retrotext::testing {

// "Runtime error NNN at 0000:XXXX." and CR LF.
inline std::string failureLine(int number, const char* place) {
    std::string digits = std::to_string(number);
    digits.insert(0, digits.size() < 3 ? 3 - digits.size() : 0, '0');
    return "Runtime error " + digits + " at 0000:" + place + ".\r\n";
}

}  // namespace retrotext::testing
