#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace retrotext::testing {

// A text's lines, without their line ends.
inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace retrotext::testing
