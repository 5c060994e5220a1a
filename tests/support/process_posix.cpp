/*
 * Runs a piece of code or a whole program in a forked child and collects what it wrote and how it
 * ended. runInChild() joins the child to pipes, or to a raw terminal for its errors, lets Streams
 * feed and drain them until both outputs have ended, and only then waits for the child;
 * runProgram() is the same with an execv() as the body. TerminalSession keeps its child running
 * between calls instead: type() writes keys, readOutput() gathers output up to a deadline, and
 * finish() ends and reaps the child.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "support/child_process.h"

namespace retrotext::testing {
namespace {

// A pseudo-terminal's two ends: the test reads and types on the master, the
// child uses the slave, which either passes bytes as they come (raw: no LF
// made CR LF, no echo) or is in the mode that a shell leaves it in.
struct Terminal {
    int master = -1;
    int slave = -1;
};

enum class TerminalMode { raw, asAShellLeavesIt };

Terminal openTerminal(TerminalMode mode) {
    Terminal terminal;
    terminal.master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal.master < 0 || ::grantpt(terminal.master) != 0 ||
        ::unlockpt(terminal.master) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return terminal;
    }
    terminal.slave = ::open(::ptsname(terminal.master), O_RDWR | O_NOCTTY);
    termios settings{};
    if (terminal.slave < 0 || ::tcgetattr(terminal.slave, &settings) != 0) {
        ADD_FAILURE() << "no pseudo-terminal's slave";
        return terminal;
    }
    if (mode == TerminalMode::raw) {
        ::cfmakeraw(&settings);
        ::tcsetattr(terminal.slave, TCSANOW, &settings);
    }
    return terminal;
}

// Takes what has come on `fd` into `into`; false once it is closed (a
// terminal's master reads EIO, rather than 0, once the child's ends close).
bool drainInto(int fd, std::string& into) {
    char chunk[4096];
    // One read at most, which must follow a poll() that reported the descriptor: on a quiet one it
    // would block. An interrupted read counts as still open, and the next poll() brings the caller
    // back.
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n > 0) {
        into.append(chunk, static_cast<std::size_t>(n));
        return true;
    }
    return n < 0 && errno == EINTR;
}

// What the parent feeds and drains while the child runs: each at once, so
// that neither side waits for the other with a full pipe.
class Streams {
public:
    Streams(int input, const ChildSetup& setup, int output, int errors)
        : text_(setup.input.value_or("")),
          pauses_(setup.inputPauses),
          feedFrom_(std::chrono::steady_clock::now() + setup.inputDelay) {
        fds_[0] = {input, 0, 0};
        fds_[1] = {output, static_cast<short>(POLLIN), 0};
        fds_[2] = {errors, static_cast<short>(POLLIN), 0};
        // Without O_NONBLOCK, writing more than the pipe has room for would block feed() while the
        // child blocks on a full output pipe. The child's reading end has flags of its own and
        // still blocks.
        if (input >= 0) {
            ::fcntl(input, F_SETFL, O_NONBLOCK);
        }
    }

    void pump(ChildResult& result) {
        // The end of both outputs ends the loop, not the end of the input: a child may exit
        // without having read everything.
        while (fds_[1].fd >= 0 || fds_[2].fd >= 0) {
            const bool waiting = waitingToFeed();
            // While the feeding waits, asking for POLLOUT would make poll() return at once, over
            // and over. No event tells that the delay is over or the pipe empty, so a timeout of 1
            // ms looks again; otherwise poll() sleeps until something happens.
            fds_[0].events = waiting ? 0 : static_cast<short>(POLLOUT);
            if (::poll(fds_, 3, waiting ? 1 : -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                ADD_FAILURE() << "poll failed";
                break;
            }
            if (fds_[0].fd >= 0 && fds_[0].revents != 0) {
                feed();
            }
            drain(fds_[1], result.output);
            drain(fds_[2], result.errors);
        }
        close(fds_[0]);
    }

private:
    // Whether the feeding waits now: for its delay, or at a pause until the
    // child has taken all that the pipe held.
    bool waitingToFeed() {
        if (fds_[0].fd < 0) {
            return false;
        }
        if (fed_ == 0 && std::chrono::steady_clock::now() < feedFrom_) {
            return true;
        }
        // FIONREAD gives the bytes that the child has not read yet. With 10 bytes and a pause at
        // 4, feed() writes 4, the pause holds until the pipe is empty and is then dropped, and the
        // other 6 follow.
        if (!pauses_.empty() && fed_ == pauses_.front()) {
            int queued = 0;
            if (::ioctl(fds_[0].fd, FIONREAD, &queued) == 0 && queued > 0) {
                return true;
            }
            pauses_.erase(pauses_.begin());
        }
        return false;
    }

    void feed() {
        while (fed_ < text_.size()) {
            if (waitingToFeed()) {
                return;
            }
            const std::size_t end = pauses_.empty() ? text_.size() : pauses_.front();
            const ssize_t n = ::write(fds_[0].fd, text_.data() + fed_, end - fed_);
            if (n < 0) {
                if (errno == EAGAIN || errno == EINTR) {
                    return;
                }
                break;  // the child closed its end: what it did not read is lost
            }
            fed_ += static_cast<std::size_t>(n);
        }
        close(fds_[0]);
    }

    static void drain(pollfd& stream, std::string& into) {
        if (stream.fd >= 0 && stream.revents != 0 && !drainInto(stream.fd, into)) {
            close(stream);
        }
    }

    static void close(pollfd& stream) {
        if (stream.fd >= 0) {
            ::close(stream.fd);
            stream.fd = -1;
        }
    }

    std::string text_;
    std::vector<std::size_t> pauses_;  // offsets still to come, in order
    std::chrono::steady_clock::time_point feedFrom_;
    std::size_t fed_ = 0;
    pollfd fds_[3];
};

}  // namespace

ChildResult runInChild(const std::function<void()>& body, const ChildSetup& setup) {
    // A child that stops reading must not end the test program.
    ::signal(SIGPIPE, SIG_IGN);
    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    int errors[2] = {-1, -1};
    Terminal terminal;
    if ((setup.input && ::pipe(input) != 0) || ::pipe(output) != 0 ||
        (!setup.errorsOnTerminal && ::pipe(errors) != 0)) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    if (setup.errorsOnTerminal) {
        terminal = openTerminal(TerminalMode::raw);
        errors[0] = terminal.master;
        errors[1] = terminal.slave;
    }
    const pid_t child = ::fork();
    // An ignored signal stays ignored across execv(), so the child takes back SIGPIPE's default
    // before it runs anything.
    if (child == 0) {
        ::signal(SIGPIPE, SIG_DFL);
        if (setup.input) {
            ::dup2(input[0], STDIN_FILENO);
        }
        ::dup2(output[1], STDOUT_FILENO);
        ::dup2(errors[1], STDERR_FILENO);
        // The copies on 0 to 2 remain. A child that kept input[1] open would never see the end of
        // its own input. The check leaves out -1 and an end that already is a standard stream.
        for (const int end : {input[0], input[1], output[0], output[1], errors[0], errors[1]}) {
            if (end > STDERR_FILENO) {
                ::close(end);
            }
        }
        const rlimit limit{setup.fileSizeLimit, setup.fileSizeLimit};
        if (setup.fileSizeLimit != RLIM_INFINITY && ::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            ::_exit(126);
        }
        // The _exit() after it skips exit handlers and the stdio buffers copied from the test
        // program, which could otherwise be written twice. What `body` prints through a buffer it
        // must flush itself.
        body();
        ::_exit(0);
    }
    // If the parent kept a writing end, its reads would never come to an end and pump() would not
    // return.
    for (const int end : {input[0], output[1], errors[1]}) {
        if (end >= 0) {
            ::close(end);
        }
    }
    ChildResult result;
    Streams(input[1], setup, output[0], errors[0]).pump(result);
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

// SIGKILL cannot be caught, so no handler, destructor or flush runs. The parent sees a child that
// ended so as `killed`, not by an exit status.
void killThisProcess() {
    ::kill(::getpid(), SIGKILL);
    ::_exit(137);
}

ChildResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                       const ChildSetup& setup) {
    return runInChild(
        [&] {
            // The casts are there for execv()'s signature; it does not change the strings. It
            // searches no PATH and returns only on failure, which the parent then sees as exit
            // status 127.
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const std::string& argument : arguments) {
                argv.push_back(const_cast<char*>(argument.c_str()));
            }
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        },
        setup);
}

std::string programInBuildTree(const std::string& relativePath) {
    // The test programs lie in tests/ of the build tree.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    return (self.parent_path().parent_path() / relativePath).string();
}

// Only standard output goes to the pipe; input and errors share the terminal. As long as the
// terminal echoes, typed keys come back on the master too, and finish() gives them among the
// errors.
TerminalSession::TerminalSession(const std::string& program,
                                 const std::vector<std::string>& arguments) {
    const Terminal terminal = openTerminal(TerminalMode::asAShellLeavesIt);
    int output[2] = {-1, -1};
    if (terminal.slave < 0 || ::pipe(output) != 0) {
        ADD_FAILURE() << "no terminal or pipe";
        return;
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    child_ = ::fork();
    if (child_ == 0) {
        ::dup2(terminal.slave, STDIN_FILENO);
        ::dup2(output[1], STDOUT_FILENO);
        ::dup2(terminal.slave, STDERR_FILENO);
        for (const int end : {terminal.master, terminal.slave, output[0], output[1]}) {
            ::close(end);
        }
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(terminal.slave);
    ::close(output[1]);
    terminal_ = terminal.master;
    output_ = output[0];
}

TerminalSession::~TerminalSession() {
    if (child_ > 0) {
        finish(std::chrono::milliseconds(0));
    }
}

void TerminalSession::type(const std::string& keys) {
    for (std::size_t typed = 0; typed < keys.size();) {
        const ssize_t n = ::write(terminal_, keys.data() + typed, keys.size() - typed);
        if (n < 0 && errno != EINTR) {
            ADD_FAILURE() << "typing failed";
            return;
        }
        typed += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
}

namespace {

// Closes the stream once it has ended.
void takeFrom(const pollfd& polled, int& fd, std::string& into) {
    if (fd >= 0 && polled.revents != 0 && !drainInto(fd, into)) {
        ::close(fd);
        fd = -1;
    }
}

}  // namespace

// False only when both streams were closed already. A timeout gives true as well, so the callers
// must watch the deadline themselves.
bool TerminalSession::takeIn(std::chrono::steady_clock::time_point until) {
    if (output_ < 0 && terminal_ < 0) {
        return false;
    }
    // poll() passes over a closed one's -1.
    pollfd fds[2] = {{output_, POLLIN, 0}, {terminal_, POLLIN, 0}};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    // A deadline already past gives a negative number, which poll() would take as waiting for
    // ever, hence the 0. Less than a millisecond is cut to 0 too: poll() returns at once and the
    // caller's loop comes round again.
    if (::poll(fds, 2, static_cast<int>(std::max<std::int64_t>(left.count(), 0))) > 0) {
        takeFrom(fds[0], output_, outputCome_);
        takeFrom(fds[1], terminal_, terminalCome_);
    }
    return true;
}

// May give more or fewer than `bytes`: whatever has come when enough is there, time is up or the
// output has ended. It is handed over, so later calls start after it; terminal text that came
// meanwhile waits for finish().
std::string TerminalSession::readOutput(std::size_t bytes, std::chrono::milliseconds patience) {
    const auto until = std::chrono::steady_clock::now() + patience;
    while (outputCome_.size() < bytes && std::chrono::steady_clock::now() < until && output_ >= 0 &&
           takeIn(until)) {
    }
    return std::exchange(outputCome_, {});
}

ChildResult TerminalSession::finish(std::chrono::milliseconds patience) {
    const auto until = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < until && takeIn(until)) {
    }
    ChildResult result;
    // A stream still open means that the patience ran out. The child is not reaped yet, so its
    // process number cannot belong to another, and killing one that has just exited leaves its
    // exit status as it was.
    if (output_ >= 0 || terminal_ >= 0) {
        ::kill(child_, SIGKILL);
    }
    int status = 0;
    while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
    child_ = -1;
    for (int* fd : {&output_, &terminal_}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.killed = WIFSIGNALED(status);
    result.output = std::exchange(outputCome_, {});
    result.errors = std::exchange(terminalCome_, {});
    return result;
}

// bind() makes a socket file at `name`, which stays when the descriptor is closed. The caller owns
// the descriptor. A name that exists already makes bind() fail.
int bindSocket(const char* name) {
    const int unixSocket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", name);
    if (::bind(unixSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ADD_FAILURE() << "bind failed";
    }
    return unixSocket;
}

}  // namespace retrotext::testing
