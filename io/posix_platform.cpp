// The platform on Linux and other POSIX systems.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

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

// The name under which the kernel keeps a file's access ACL.
constexpr const char* accessAclName = "system.posix_acl_access";

// Descriptors 0, 1 and 2 that are closed are opened on the null device:
// otherwise the next file opened would take the lowest, and text meant for
// standard output would be written into it.
void openClosedStandardStreamsOnNull() {
    for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
        if (::fcntl(stream, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0 && null != stream) {
            ::dup2(null, stream);
            ::close(null);
        }
    }
}

int createNew(const std::string& name) {
    return retryInterrupted([&] {
        return ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                      0600);
    });
}

// What is at a name that create() needs: a leftover of an earlier run (a
// regular file with no other name, of this user or of `owner`, whom that run
// gave it) is removed; anything else stays, and its kind gives the number.
ErrorNumber removeLeftover(const std::string& name, uid_t owner) {
    struct stat status {};
    if (::lstat(name.c_str(), &status) != 0) {
        return errno == ENOENT ? 0 : lastError();  // gone in the meantime
    }
    if (S_ISLNK(status.st_mode)) {
        return ELOOP;
    }
    if (S_ISDIR(status.st_mode)) {
        return EISDIR;
    }
    const bool ours = status.st_uid == ::geteuid() || status.st_uid == owner;
    if (!S_ISREG(status.st_mode) || !ours || status.st_nlink != 1) {
        return EEXIST;
    }
    return ::unlink(name.c_str()) == 0 ? 0 : lastError();
}

// As far as the process may: whoever may not give the file away may still be
// able to give it the group.
void giveOwnerAndGroup(int file, const struct stat& model) {
    if (::fchown(file, model.st_uid, model.st_gid) != 0) {
        ::fchown(file, static_cast<uid_t>(-1), model.st_gid);
    }
}

// The names of a file's extended attributes, or none where it has none or
// the file system keeps none.
std::vector<std::string> extendedAttributeNames(int file) {
    std::vector<char> names;
    for (;;) {
        const ssize_t size = ::flistxattr(file, nullptr, 0);
        if (size <= 0) {
            return {};
        }
        names.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::flistxattr(file, names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE) {  // ERANGE: the list grew in between
            return {};
        }
    }
    std::vector<std::string> list;
    for (std::size_t at = 0; at < names.size();) {
        list.emplace_back(&names[at]);
        at += list.back().size() + 1;
    }
    return list;
}

// Copies one extended attribute; false when it could not be had or set.
bool copyExtendedAttribute(int from, int to, const std::string& name) {
    std::vector<char> value;
    for (;;) {
        const ssize_t size = ::fgetxattr(from, name.c_str(), nullptr, 0);
        if (size < 0) {
            return false;
        }
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::fgetxattr(from, name.c_str(), value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE) {
            return false;
        }
    }
    return ::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) == 0;
}

void (*breakHandler)() = nullptr;
struct sigaction platformBreakAction;

extern "C" void onInterrupt(int) {
    breakHandler();
}

class PosixPlatform final : public Platform {
public:
    PosixPlatform(int argc, char* argv[]) : argc_(argc), argv_(argv) {
        openClosedStandardStreamsOnNull();
    }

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

    ErrorNumber resolveLink(const std::string& name, std::string& target) override {
        struct stat status {};
        if (::lstat(name.c_str(), &status) != 0) {
            return lastError();
        }
        if (!S_ISLNK(status.st_mode)) {
            target = name;
            return 0;
        }
        const std::unique_ptr<char, decltype(&std::free)> resolved(
            ::realpath(name.c_str(), nullptr), &std::free);
        if (!resolved) {
            return lastError();
        }
        target = resolved.get();
        return 0;
    }

    // Only ever into a file made here and now, so that nobody else holds it
    // open or reaches it by another name.
    ErrorNumber create(const std::string& name, FileHandle ownedLike,
                       FileHandle& handle) override {
        struct stat model {};
        const bool hasModel = ownedLike.value >= 0 && ::fstat(fd(ownedLike), &model) == 0;
        int file = createNew(name);
        if (file < 0 && errno == EEXIST) {
            const uid_t owner = hasModel ? model.st_uid : ::geteuid();
            if (const ErrorNumber number = removeLeftover(name, owner); number != 0) {
                return number;
            }
            file = createNew(name);
        }
        if (file < 0) {
            return lastError();
        }
        if (hasModel) {
            giveOwnerAndGroup(file, model);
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

    ErrorNumber confirmIdentity(const std::string& name, const FileIdentity& expected) override {
        struct stat status {};
        if (::lstat(name.c_str(), &status) != 0) {
            return lastError();
        }
        return identityOf(status) == expected ? 0 : EEXIST;
    }

    // With an ACL the group bits are only its mask: without the ACL itself
    // they would open the file to the owning group and close it to the users
    // it names. An ACL that the directory's default gave `to` goes first, as
    // the input has none to take its place.
    ErrorNumber copyAccess(FileHandle from, FileHandle to) override {
        struct stat status {};
        if (::fstat(fd(from), &status) != 0) {
            return lastError();
        }
        const std::vector<std::string> names = extendedAttributeNames(fd(from));
        const bool hasAcl = std::find(names.begin(), names.end(), accessAclName) != names.end();
        bool ownerOnly = false;
        if (!hasAcl && ::fremovexattr(fd(to), accessAclName) != 0 && errno != ENODATA &&
            errno != ENOTSUP) {
            ownerOnly = true;
        }
        if (::fchmod(fd(to), status.st_mode & 07777) != 0) {
            return lastError();
        }
        for (const std::string& name : names) {
            // Attributes that only the system may set (trusted.*, security.*)
            // are the system's business; only the ACL decides who may read.
            if (!copyExtendedAttribute(fd(from), fd(to), name) && name == accessAclName) {
                ownerOnly = true;
            }
        }
        if (ownerOnly) {
            return ::fchmod(fd(to), status.st_mode & 0700) == 0 ? 0 : lastError();
        }
        return 0;
    }

    ErrorNumber copyAttributes(const std::string&, const std::string&) override { return 0; }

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
