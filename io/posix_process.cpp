// The process on Linux and other POSIX systems.

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string_view>

#include "io/native_file_system.h"
#include "io/platform.h"
#include "io/posix_calls.h"

namespace retrotext {
namespace {

using posix::lastError;
using posix::retryInterrupted;

// Descriptors 0, 1 and 2 that are closed are opened on the null device:
// otherwise the next file opened would take the lowest, and text meant for
// standard output would be written into it. Says which were closed.
std::array<bool, 3> openClosedStandardStreamsOnNull() {
    std::array<bool, 3> closed{};
    for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
        if (::fcntl(stream, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        closed[static_cast<std::size_t>(stream)] = true;
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0 && null != stream) {
            ::dup2(null, stream);
            ::close(null);
        }
    }
    return closed;
}

void (*breakHandler)() = nullptr;
struct sigaction platformBreakAction;

extern "C" void onInterrupt(int) {
    breakHandler();
}

class PosixProcess final : public Process {
public:
    PosixProcess(int argc, char* argv[])
        : argc_(argc), argv_(argv), closedAtStart_(openClosedStandardStreamsOnNull()) {}

    // The arguments joined with single blanks.
    std::string argumentText() override {
        std::string text;
        for (int i = 1; i < argc_; ++i) {
            if (i > 1) {
                text += ' ';
            }
            text += argv_[i];
        }
        return text;
    }

    std::vector<std::string> arguments() override {
        return argc_ > 1 ? std::vector<std::string>(argv_ + 1, argv_ + argc_)
                         : std::vector<std::string>{};
    }

    // Asks a locale object of its own, so that the program's global locale,
    // and with it every other call of the C library, stays "C". A locale
    // that the system lacks gives no object, and names are taken as in "C",
    // as they would be after a failed setlocale().
    bool characterSetIsUtf8() override {
        const locale_t chosen = ::newlocale(LC_CTYPE_MASK, "", locale_t{});
        if (chosen == locale_t{}) {
            return false;
        }
        const bool utf8 = std::string_view(::nl_langinfo_l(CODESET, chosen)) == "UTF-8";
        ::freelocale(chosen);
        return utf8;
    }

    FileHandle standardStream(StandardStream stream) override {
        switch (stream) {
            case StandardStream::input:
                return {STDIN_FILENO};
            case StandardStream::output:
                return {STDOUT_FILENO};
            case StandardStream::error:
                break;
        }
        return {STDERR_FILENO};
    }

    SystemError closedAtStart(StandardStream stream) override {
        return closedAtStart_[static_cast<std::size_t>(standardStream(stream).value)] ? EBADF : 0;
    }

    void takeOverBreakAndDeviceErrors(void (*onBreak)()) override {
        breakHandler = onBreak;
        struct sigaction action {};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGINT, &action, &platformBreakAction);
        // A closed pipe or the file-size limit makes the write fail with its
        // number instead of ending the process. Device errors already fail.
        ::signal(SIGPIPE, SIG_IGN);
        failWritesPastTheFileSizeLimit();
    }

    void giveBackBreakAndDeviceErrors() override {
        ::sigaction(SIGINT, &platformBreakAction, nullptr);
    }

    void failWritesPastTheFileSizeLimit() override { ::signal(SIGXFSZ, SIG_IGN); }

    [[noreturn]] void exitProcess(int status) override { ::_exit(status); }

    SystemError lockCurrentDirectory() override {
        const int directory = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (directory < 0) {
            return lastError();
        }
        // Held by the open descriptor until the process ends.
        if (retryInterrupted([&] { return ::flock(directory, LOCK_EX); }) != 0) {
            const SystemError error = lastError();
            ::close(directory);
            return error;
        }
        return 0;
    }

private:
    int argc_;
    char** argv_;
    std::array<bool, 3> closedAtStart_;
};

}  // namespace

Platform nativePlatform(int argc, char* argv[]) {
    static PosixProcess process(argc, argv);
    return {nativeFileSystem(), process};
}

}  // namespace retrotext
