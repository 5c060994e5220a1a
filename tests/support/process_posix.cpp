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

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "support/child_process.h"

namespace retrotext::testing {
namespace {

// A pseudo-terminal's two ends: the test reads the master, the child writes
// to the slave, which passes bytes as they come (no LF made CR LF).
struct Terminal {
    int master = -1;
    int slave = -1;
};

Terminal openTerminal() {
    Terminal terminal;
    terminal.master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal.master < 0 || ::grantpt(terminal.master) != 0 ||
        ::unlockpt(terminal.master) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return terminal;
    }
    terminal.slave = ::open(::ptsname(terminal.master), O_RDWR | O_NOCTTY);
    termios raw{};
    if (terminal.slave < 0 || ::tcgetattr(terminal.slave, &raw) != 0) {
        ADD_FAILURE() << "no pseudo-terminal's slave";
        return terminal;
    }
    ::cfmakeraw(&raw);
    ::tcsetattr(terminal.slave, TCSANOW, &raw);
    return terminal;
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
        if (input >= 0) {
            ::fcntl(input, F_SETFL, O_NONBLOCK);
        }
    }

    void pump(ChildResult& result) {
        while (fds_[1].fd >= 0 || fds_[2].fd >= 0) {
            const bool waiting = waitingToFeed();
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

    // A terminal's master reads EIO, rather than 0, once the child's ends close.
    static void drain(pollfd& stream, std::string& into) {
        if (stream.fd < 0 || stream.revents == 0) {
            return;
        }
        char chunk[4096];
        const ssize_t n = ::read(stream.fd, chunk, sizeof chunk);
        if (n > 0) {
            into.append(chunk, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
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
        terminal = openTerminal();
        errors[0] = terminal.master;
        errors[1] = terminal.slave;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGPIPE, SIG_DFL);
        if (setup.input) {
            ::dup2(input[0], STDIN_FILENO);
        }
        ::dup2(output[1], STDOUT_FILENO);
        ::dup2(errors[1], STDERR_FILENO);
        for (const int end : {input[0], input[1], output[0], output[1], errors[0], errors[1]}) {
            if (end > STDERR_FILENO) {
                ::close(end);
            }
        }
        const rlimit limit{setup.fileSizeLimit, setup.fileSizeLimit};
        if (setup.fileSizeLimit != RLIM_INFINITY && ::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            ::_exit(126);
        }
        body();
        ::_exit(0);
    }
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

void killThisProcess() {
    ::kill(::getpid(), SIGKILL);
    ::_exit(137);
}

ChildResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                       const ChildSetup& setup) {
    return runInChild(
        [&] {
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
