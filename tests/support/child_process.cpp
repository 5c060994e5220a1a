/*
 * Runs a function or a program in a forked child and returns its standard output and how it ended.
 * runProgram() passes runInChild() a body that replaces the child with the program, so both share
 * one pipe, read loop and wait. The parent reads to the end of the pipe before waiting, since a
 * child blocked on a full pipe would never exit.
 */
#include "support/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace retrotext::testing {

ChildResult runInChild(const std::function<void()>& body) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::close(pipeEnds[1]);
        // Output the body leaves in stdio buffers is lost, as _exit() flushes nothing and runs no
        // exit handlers.
        body();
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    ChildResult result;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(pipeEnds[0], chunk, sizeof chunk);
        if (n > 0) {
            result.output.append(chunk, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(pipeEnds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        result.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.killed = true;
    }
    return result;
}

void killThisProcess() {
    ::kill(::getpid(), SIGKILL);
    ::_exit(137);
}

ChildResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                       const ProgramOptions& options) {
    return runInChild([&] {
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
        const bool limited = options.fileSizeLimit != RLIM_INFINITY;
        // Done in the child, so the test process keeps its own directory and limit. A relative
        // program path resolves from options.directory. Status 126 means this setup failed, 127
        // that execv() did.
        if (::chdir(options.directory.c_str()) != 0 ||
            (limited && ::setrlimit(RLIMIT_FSIZE, &limit) != 0)) {
            ::_exit(126);
        }
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    });
}

}  // namespace retrotext::testing
