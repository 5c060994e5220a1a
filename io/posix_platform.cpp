// The platform on Linux and other POSIX systems.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "io/error_numbers.h"
#include "io/platform.h"

namespace retrotext {
namespace {

// errno passes through, but for the failures that have a number of their own.
ErrorNumber errorNumberFrom(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG:  // past the file-size limit
            return diskFull;
        case EROFS:
            return writeProtected;
        case ENXIO:
        case ENODEV:
        case ENOMEDIUM:
            return driveNotReady;
        case EIO:
            return generalFailure;
        default:
            return static_cast<ErrorNumber>(error);
    }
}

ErrorNumber lastError() {
    return errorNumberFrom(errno);
}

template <typename Call>
auto retryInterrupted(Call call) {
    decltype(call()) result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

int fd(FileHandle handle) {
    return static_cast<int>(handle.value);
}

FileIdentity identityOf(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

void (*breakHandler)() = nullptr;
struct sigaction platformBreakAction;

extern "C" void onInterrupt(int) {
    breakHandler();
}

class PosixPlatform final : public Platform {
public:
    PosixPlatform(int argc, char* argv[]) : argc_(argc), argv_(argv) {}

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

    ErrorNumber openExisting(const std::string& name, FileHandle& handle) override {
        // Looked at before it is opened, so that opening a device or FIFO
        // cannot have an effect of its own; and again once it is open, since
        // the name may have changed hands in between.
        struct stat status {};
        if (::stat(name.c_str(), &status) != 0) {
            return lastError();
        }
        if (ErrorNumber number = refuseIfNotRegular(status); number != 0) {
            return number;
        }
        const int file = retryInterrupted(
            [&] { return ::open(name.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
        if (file < 0) {
            return lastError();
        }
        ErrorNumber number = ::fstat(file, &status) == 0 ? refuseIfNotRegular(status) : lastError();
        if (number == 0 && ::fcntl(file, F_SETFL, ::fcntl(file, F_GETFL) & ~O_NONBLOCK) != 0) {
            number = lastError();
        }
        if (number != 0) {
            ::close(file);
            return number;
        }
        handle.value = file;
        return 0;
    }

    ErrorNumber create(const std::string& name, FileHandle& handle) override {
        const int file = retryInterrupted([&] {
            return ::open(name.c_str(),
                          O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
        });
        if (file < 0) {
            return lastError();
        }
        handle.value = file;
        return 0;
    }

    ErrorNumber readAt(FileHandle handle, std::uint64_t offset, std::span<std::uint8_t> into,
                       std::size_t& got) override {
        const ssize_t n = retryInterrupted([&] {
            return ::pread(fd(handle), into.data(), into.size(), static_cast<off_t>(offset));
        });
        if (n < 0) {
            return lastError();
        }
        got = static_cast<std::size_t>(n);
        return 0;
    }

    ErrorNumber writeAt(FileHandle handle, std::uint64_t offset,
                        std::span<const std::uint8_t> bytes, std::size_t& written) override {
        const ssize_t n = retryInterrupted([&] {
            return ::pwrite(fd(handle), bytes.data(), bytes.size(), static_cast<off_t>(offset));
        });
        if (n < 0) {
            return lastError();
        }
        written = static_cast<std::size_t>(n);
        return 0;
    }

    ErrorNumber size(FileHandle handle, std::uint64_t& bytes) override {
        struct stat status {};
        if (::fstat(fd(handle), &status) != 0) {
            return lastError();
        }
        bytes = static_cast<std::uint64_t>(status.st_size);
        return 0;
    }

    ErrorNumber close(FileHandle handle) override {
        // On Linux the descriptor is gone even when close is interrupted.
        if (::close(fd(handle)) != 0 && errno != EINTR) {
            return lastError();
        }
        return 0;
    }

    ErrorNumber erase(const std::string& name) override {
        return ::unlink(name.c_str()) == 0 ? 0 : lastError();
    }

    ErrorNumber rename(const std::string& from, const std::string& to) override {
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
            return 0;
        }
        if (errno != EINVAL && errno != ENOSYS) {
            return lastError();
        }
        // A file system without the no-replace rename: a link fails just as
        // well when the new name is taken.
        if (::link(from.c_str(), to.c_str()) != 0) {
            return lastError();
        }
        if (::unlink(from.c_str()) != 0) {
            const ErrorNumber number = lastError();
            ::unlink(to.c_str());
            return number;
        }
        return 0;
    }

    ErrorNumber link(const std::string& from, const std::string& to) override {
        if (::link(from.c_str(), to.c_str()) == 0) {
            return 0;
        }
        // EPERM: a file system such as FAT that has no hard links.
        return errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS ? linksUnsupported
                                                                        : lastError();
    }

    ErrorNumber replace(const std::string& from, const std::string& to) override {
        return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : lastError();
    }

    ErrorNumber lockCurrentDirectory() override {
        const int directory = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (directory < 0) {
            return lastError();
        }
        // Held by the open descriptor until the process ends.
        if (retryInterrupted([&] { return ::flock(directory, LOCK_EX); }) != 0) {
            const ErrorNumber number = lastError();
            ::close(directory);
            return number;
        }
        return 0;
    }

    ErrorNumber identify(FileHandle handle, FileIdentity& identity) override {
        struct stat status {};
        if (::fstat(fd(handle), &status) != 0) {
            return lastError();
        }
        identity = identityOf(status);
        return 0;
    }

    ErrorNumber identify(const std::string& name, FileIdentity& identity) override {
        struct stat status {};
        if (::stat(name.c_str(), &status) != 0) {
            return lastError();
        }
        identity = identityOf(status);
        return 0;
    }

    ErrorNumber copyOwnerAndMode(FileHandle from, FileHandle to) override {
        struct stat status {};
        if (::fstat(fd(from), &status) != 0) {
            return lastError();
        }
        // Owner first: changing it clears the set-user-ID and set-group-ID bits.
        // Whoever may not give the file away may still be able to give it the group.
        if (::fchown(fd(to), status.st_uid, status.st_gid) != 0) {
            ::fchown(fd(to), static_cast<uid_t>(-1), status.st_gid);
        }
        return ::fchmod(fd(to), status.st_mode & 07777) == 0 ? 0 : lastError();
    }

    ErrorNumber writeStandardOutput(std::span<const std::uint8_t> bytes,
                                    std::size_t& written) override {
        const ssize_t n =
            retryInterrupted([&] { return ::write(STDOUT_FILENO, bytes.data(), bytes.size()); });
        if (n < 0) {
            return lastError();
        }
        written = static_cast<std::size_t>(n);
        return 0;
    }

    bool standardOutputIsDevice() override {
        struct stat status {};
        return ::fstat(STDOUT_FILENO, &status) == 0 && S_ISCHR(status.st_mode);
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
        ::signal(SIGXFSZ, SIG_IGN);
    }

    void giveBackBreakAndDeviceErrors() override {
        ::sigaction(SIGINT, &platformBreakAction, nullptr);
    }

    [[noreturn]] void exitProcess(int status) override { ::_exit(status); }

private:
    static ErrorNumber refuseIfNotRegular(const struct stat& status) {
        if (S_ISREG(status.st_mode)) {
            return 0;
        }
        return S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    }

    int argc_;
    char** argv_;
};

}  // namespace

Platform& nativePlatform(int argc, char* argv[]) {
    static PosixPlatform platform(argc, argv);
    return platform;
}

}  // namespace retrotext
