#pragma once

#include <chrono>
#include <functional>
#include <optional>
#if !defined(_WIN32)
#include <sys/resource.h>
#endif
#include <string>
#include <vector>

namespace retrotext::testing {

struct ChildResult {
    int exitStatus = -1;  // -1 when the child did not exit normally
    bool killed = false;  // by killThisProcess(), or a signal
    std::string output;   // all it wrote to standard output
    std::string errors;   // all it wrote to standard error (or the terminal there)
};

// What a child gets besides its arguments.
struct ChildSetup {
    // Its standard input: these bytes through a pipe that closes after them;
    // none: the test program's own.
    std::optional<std::string> input{};
#if !defined(_WIN32)
    // Where the input's feeding waits until the child has read all of it
    // before, so that a read of the child's ends there: offsets in input.
    std::vector<std::size_t> inputPauses{};
    // How long the feeding waits before the input's first byte, so that the
    // child runs at least that long.
    std::chrono::milliseconds inputDelay{0};
    rlim_t fileSizeLimit = RLIM_INFINITY;
    // Its standard error on a pseudo-terminal that passes the bytes as they
    // are written (raw), so that the child sees a terminal there.
    bool errorsOnTerminal = false;
#endif
};

// Ends this process at once, as a kill does: nothing written out, nothing
// cleaned up.
[[noreturn]] void killThisProcess();

// Runs the program with these arguments, waits for it and keeps all it writes
// to standard output and standard error, apart. On POSIX they are argv[1]
// onwards; on Windows they are joined with blanks into the command tail, as
// they stand.
ChildResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                       const ChildSetup& setup = {});

// A file of the build tree, found from where the running test program lies:
// "bin/recpad" for a tool, "tests/scripted_tool" for the helper.
std::string programInBuildTree(const std::string& relativePath);

#if defined(_WIN32)
// Windows only: runs the program with this whole command line, the
// program's own name in it spelled as the caller likes.
ChildResult runCommandLine(const std::string& program, std::string commandLine,
                           const ChildSetup& setup = {});
#else
// POSIX only: runs body in a forked child whose standard output and error are
// pipes (or as the setup says); a body that returns ends the child with
// status 0.
ChildResult runInChild(const std::function<void()>& body, const ChildSetup& setup = {});

// POSIX only: a Unix socket bound to name; its descriptor, for the caller to close.
int bindSocket(const char* name);

// POSIX only: the program run as from a shell at a terminal: its standard
// input and error on a pseudo-terminal in the mode that a shell leaves it in
// (what is typed echoed, and passed on a line at a time at Enter, Ctrl-D
// ending the input), its standard output a pipe of its own. A test types
// into it, and reads what comes out as it comes.
class TerminalSession {
public:
    TerminalSession(const std::string& program, const std::vector<std::string>& arguments);
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;
    ~TerminalSession();

    void type(const std::string& keys);
    // What standard output gives from here on, once it holds `bytes` bytes,
    // or at the end of the output or of `patience` where it holds fewer.
    std::string readOutput(std::size_t bytes, std::chrono::milliseconds patience);
    // Waits for the program's end, and kills it once `patience` is over. The
    // output is what came after the last readOutput(); the errors are all
    // that came on the terminal, the echo of what was typed too.
    ChildResult finish(std::chrono::milliseconds patience);

private:
    // Takes in what has come, waiting until `until` at most; false once both
    // the output and the terminal are closed.
    bool takeIn(std::chrono::steady_clock::time_point until);

    int terminal_ = -1;
    int output_ = -1;
    int child_ = -1;
    std::string outputCome_;
    std::string terminalCome_;
};
#endif

}  // namespace retrotext::testing
