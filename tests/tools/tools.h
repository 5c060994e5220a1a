#pragma once

// The four programs as the end-to-end tests run them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/block_conversion.h"
#include "support/child_process.h"
#include "support/failure_line.h"
#include "tools/tool_table.h"

namespace retrotext::endtoend {

using testing::failureLine;
using tools::cradd;
using tools::crstrip;
using tools::recpad;
using tools::ztrim;

inline std::string pathOf(const ToolProfile& tool) {
    return testing::programInBuildTree("bin/" + tools::programName(tool));
}

inline testing::ChildResult run(const ToolProfile& tool,
                                const std::vector<std::string>& arguments) {
    return testing::runProgram(pathOf(tool), arguments);
}

inline std::string marks(std::size_t n) {
    return std::string(n, '\x1A');
}

// The tool refuses to convert its own temporary or backup file under `name`.
inline void expectRefused(const ToolProfile& tool, const char* name) {
    const testing::ChildResult result = run(tool, {name});
    EXPECT_EQ(result.output,
              std::string("Cannot convert own temporary or backup file ") + name + "\r\n");
    EXPECT_EQ(result.exitStatus, 0);
}

}  // namespace retrotext::endtoend
