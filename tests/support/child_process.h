#pragma once

#include <sys/resource.h>

#include <functional>
#include <string>
#include <vector>

namespace retrotext::testing {

struct ChildResult {
    int exitStatus = -1;  // -1 when the child did not exit normally
    bool killed = false;  // by killThisProcess(), or a signal
    std::string output;   // all it wrote to standard output
};

// Ends this process at once, as a kill does: nothing written out, nothing
// cleaned up.
[[noreturn]] void killThisProcess();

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
