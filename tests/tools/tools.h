#pragma once

// The four programs as the end-to-end tests run them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/failure_line.h"

namespace retrotext::endtoend {

struct Tool {
    const char* program;
    const char* usage;
    const char* tempName;
    const char* backupName;
};

inline const Tool recpad{
    "recpad",
    "RECPAD V1.0 by the RetroText project\r\n"
    "Commandline RECPAD <filename>\r\n"
    "where filename is DOS text file to convert to CP/M Turbo Pascal 3 format\r\n",
    "CPMTEMP.$$$", "before.cpm"};
inline const Tool cradd{"cradd",
                        "CRADD V1.0 by the RetroText project\r\n"
                        "Commandline CRADD <filename>\r\n"
                        "where filename is Unix text file to convert to DOS\r\n",
                        "UXTEMP.$$$", "before.ux"};
inline const Tool ztrim{
    "ztrim",
    "ZTRIM V1.0 by the RetroText project\r\n"
    "Commandline ZTRIM <filename>\r\n"
    "where filename is text file MSX Turbo Pascal text format to convert to DOS\r\n",
    "MSXTEMP.$$$", "before.dos"};
inline const Tool crstrip{"crstrip",
                          "CRSTRIP V1.0 by the RetroText project\r\n"
                          "Commandline CRSTRIP <filename>\r\n"
                          "where filename is DOS text file to convert to Unix\r\n",
                          "UXTEMP.$$$", "before.ux"};

inline std::string pathOf(const Tool& tool) {
    return testing::programInBuildTree(std::string("bin/") + tool.program);
}

inline testing::ChildResult run(const Tool& tool, const std::vector<std::string>& arguments) {
    return testing::runProgram(pathOf(tool), arguments);
}

using testing::failureLine;

inline std::string marks(std::size_t n) {
    return std::string(n, '\x1A');
}

// The tool refuses to convert its own temporary or backup file under `name`.
inline void expectRefused(const Tool& tool, const char* name) {
    const testing::ChildResult result = run(tool, {name});
    EXPECT_EQ(result.output,
              std::string("Cannot convert own temporary or backup file ") + name + "\r\n");
    EXPECT_EQ(result.exitStatus, 0);
}

}  // namespace retrotext::endtoend
