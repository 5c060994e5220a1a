#pragma once

#include <sys/resource.h>

#include <functional>
#include <string>
#include <vector>

namespace retrotext::testing {

struct ChildResult {
    int exitStatus = -1;  // -1 when the child did not exit normally
    int signal = 0;       // the signal that ended it, if one did
    std::string output;   // all it wrote to standard output
};

// Runs body in a child process whose standard output is a pipe; a body that
// returns ends the child with status 0.
ChildResult runInChild(const std::function<void()>& body);

struct ProgramOptions {
    std::string directory = ".";
    rlim_t fileSizeLimit = RLIM_INFINITY;
};

// Runs the program with exactly these arguments (argv[1] onwards).
ChildResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                       const ProgramOptions& options = {});

}  // namespace retrotext::testing
