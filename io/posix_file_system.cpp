// The file system on Linux and other POSIX systems.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "io/native_file_system.h"
#include "io/posix_calls.h"
#include "io/temporary_names.h"

namespace retrotext {
namespace {

using posix::lastError;
using posix::retryInterrupted;

// What a read or write gave: the number of bytes it moved, or its error.
SystemError countOf(ssize_t result, std::size_t& count) {
    if (result < 0) {
        return lastError();
    }
    count = static_cast<std::size_t>(result);
    return 0;
}

int fd(FileHandle handle) {
    return static_cast<int>(handle.value);
}

FileIdentity identityOf(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// The name under which the kernel keeps a file's access ACL.
constexpr const char* accessAclName = "system.posix_acl_access";

int createNew(const std::string& name) {
    return retryInterrupted([&] {
        return ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                      0600);
    });
}

// What is at a name that create() needs: a leftover of an earlier run (a
// regular file with no other name, of this user or of `owner`, whom that run
// gave it) is removed; anything else stays, and its kind gives the number.
SystemError removeLeftover(const std::string& name, uid_t owner) {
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

FileKind kindOfMode(mode_t mode) {
    if (S_ISREG(mode)) {
        return FileKind::regular;
    }
    if (S_ISDIR(mode)) {
        return FileKind::directory;
    }
    return S_ISLNK(mode) ? FileKind::symbolicLink : FileKind::other;
}

// What readdir says, or where it does not know, what lstat says.
SystemError kindOfEntry(DIR* directory, const dirent& entry, FileKind& kind) {
    switch (entry.d_type) {
        case DT_REG:
            kind = FileKind::regular;
            return 0;
        case DT_DIR:
            kind = FileKind::directory;
            return 0;
        case DT_LNK:
            kind = FileKind::symbolicLink;
            return 0;
        case DT_UNKNOWN:
            break;
        default:
            kind = FileKind::other;
            return 0;
    }
    struct stat status {};
    if (::fstatat(::dirfd(directory), entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return lastError();
    }
    kind = kindOfMode(status.st_mode);
    return 0;
}

std::string directoryOf(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
}

// Where the file system has unnamed files, the kernel says so with one of
// these; they are no failure, only the sign to make a named one.
bool meansNoUnnamedFiles(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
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

class PosixFileSystem final : public FileSystem {
public:
    SystemError openExisting(const std::string& name, FileHandle& handle) override {
        return openRegular(name, O_RDWR, handle);
    }

    SystemError openForReading(const std::string& name, FileHandle& handle) override {
        return openRegular(name, O_RDONLY, handle);
    }

    SystemError resolveLink(const std::string& name, std::string& target) override {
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
    SystemError create(const std::string& name, FileHandle ownedLike,
                       FileHandle& handle) override {
        struct stat model {};
        const bool hasModel = ownedLike.value >= 0 && ::fstat(fd(ownedLike), &model) == 0;
        int file = createNew(name);
        if (file < 0 && errno == EEXIST) {
            const uid_t owner = hasModel ? model.st_uid : ::geteuid();
            if (const SystemError error = removeLeftover(name, owner); error != 0) {
                return error;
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

    SystemError readAt(FileHandle handle, std::uint64_t offset, std::span<std::uint8_t> into,
                       std::size_t& got) override {
        return countOf(retryInterrupted([&] {
                           return ::pread(fd(handle), into.data(), into.size(),
                                          static_cast<off_t>(offset));
                       }),
                       got);
    }

    SystemError writeAt(FileHandle handle, std::uint64_t offset,
                        std::span<const std::uint8_t> bytes, std::size_t& written) override {
        return countOf(retryInterrupted([&] {
                           return ::pwrite(fd(handle), bytes.data(), bytes.size(),
                                           static_cast<off_t>(offset));
                       }),
                       written);
    }

    SystemError size(FileHandle handle, std::uint64_t& bytes) override {
        struct stat status {};
        if (::fstat(fd(handle), &status) != 0) {
            return lastError();
        }
        bytes = static_cast<std::uint64_t>(status.st_size);
        return 0;
    }

    SystemError close(FileHandle handle) override {
        // On Linux the descriptor is gone even when close is interrupted.
        if (::close(fd(handle)) != 0 && errno != EINTR) {
            return lastError();
        }
        return 0;
    }

    SystemError erase(const std::string& name) override {
        return ::unlink(name.c_str()) == 0 ? 0 : lastError();
    }

    SystemError rename(const std::string& from, const std::string& to) override {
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
            const SystemError error = lastError();
            ::unlink(to.c_str());
            return error;
        }
        return 0;
    }

    SystemError link(const std::string& from, const std::string& to) override {
        if (::link(from.c_str(), to.c_str()) == 0) {
            return 0;
        }
        // EPERM: a file system such as FAT that has no hard links.
        return errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS ? linksUnsupported
                                                                        : lastError();
    }

    SystemError replace(const std::string& from, const std::string& to) override {
        return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : lastError();
    }

    SystemError identify(FileHandle handle, FileIdentity& identity) override {
        struct stat status {};
        if (::fstat(fd(handle), &status) != 0) {
            return lastError();
        }
        identity = identityOf(status);
        return 0;
    }

    SystemError identify(const std::string& name, FileIdentity& identity) override {
        struct stat status {};
        if (::stat(name.c_str(), &status) != 0) {
            return lastError();
        }
        identity = identityOf(status);
        return 0;
    }

    SystemError confirmIdentity(const std::string& name, const FileIdentity& expected) override {
        struct stat status {};
        if (::lstat(name.c_str(), &status) != 0) {
            return lastError();
        }
        return identityOf(status) == expected ? 0 : nameTakenByAnother;
    }

    // With an ACL the group bits are only its mask: without the ACL itself
    // they would open the file to the owning group and close it to the users
    // it names. An ACL that the directory's default gave `to` goes first, as
    // the input has none to take its place.
    SystemError copyAccess(FileHandle from, FileHandle to) override {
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

    SystemError copyAttributes(const std::string&, const std::string&) override { return 0; }

    SystemError kindOf(const std::string& name, FileKind& kind) override {
        struct stat status {};
        if (::lstat(name.c_str(), &status) != 0) {
            return lastError();
        }
        kind = kindOfMode(status.st_mode);
        return 0;
    }

    SystemError listDirectory(const std::string& directory,
                              std::vector<DirectoryEntry>& entries) override {
        DIR* listing = ::opendir(directory.c_str());
        if (listing == nullptr) {
            return lastError();
        }
        entries.clear();
        SystemError error = 0;
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(listing);
            if (entry == nullptr) {
                error = lastError();
                break;
            }
            const std::string name = entry->d_name;
            if (name == "." || name == "..") {
                continue;
            }
            FileKind kind = FileKind::other;
            if (error = kindOfEntry(listing, *entry, kind); error != 0) {
                break;
            }
            entries.push_back({name, kind});
        }
        ::closedir(listing);
        return error;
    }

    bool isTerminal(FileHandle handle) override { return ::isatty(fd(handle)) == 1; }

    // Unnamed (O_TMPFILE) where the file system can, so that a process that
    // dies leaves nothing; else under a name of its own, made with O_EXCL.
    SystemError createTemporaryBeside(const std::string& file, FileHandle ownedLike,
                                      TemporaryFile& temporary) override {
        int made = retryInterrupted([&] {
            return ::open(directoryOf(file).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        });
        std::string name;
        for (int attempt = 0; made < 0 && attempt < namingAttempts; ++attempt) {
            if (attempt == 0 ? !meansNoUnnamedFiles(errno) : errno != EEXIST) {
                return lastError();
            }
            name = temporaryNameBeside(file);
            made = createNew(name);
        }
        if (made < 0) {
            return lastError();
        }
        struct stat model {};
        if (ownedLike.value >= 0 && ::fstat(fd(ownedLike), &model) == 0) {
            giveOwnerAndGroup(made, model);
        }
        temporary = {{made}, name};
        return 0;
    }

    SystemError putTemporaryInPlace(TemporaryFile& temporary, const std::string& name) override {
        if (temporary.name.empty()) {
            if (const SystemError error = nameUnnamed(temporary, name); error != 0) {
                discardTemporary(temporary);
                return error;
            }
        }
        if (const SystemError error = close(temporary.handle); error != 0) {
            ::unlink(temporary.name.c_str());
            return error;
        }
        if (::rename(temporary.name.c_str(), name.c_str()) != 0) {
            const SystemError error = lastError();
            ::unlink(temporary.name.c_str());
            return error;
        }
        return 0;
    }

    SystemError discardTemporary(TemporaryFile& temporary) override {
        SystemError error = close(temporary.handle);
        if (!temporary.name.empty() && ::unlink(temporary.name.c_str()) != 0 && error == 0) {
            error = lastError();
        }
        return error;
    }

    SystemError read(FileHandle handle, std::span<std::uint8_t> into, std::size_t& got) override {
        return countOf(
            retryInterrupted([&] { return ::read(fd(handle), into.data(), into.size()); }), got);
    }

    SystemError write(FileHandle handle, std::span<const std::uint8_t> bytes,
                      std::size_t& written) override {
        return countOf(
            retryInterrupted([&] { return ::write(fd(handle), bytes.data(), bytes.size()); }),
            written);
    }

    bool isCharacterDevice(FileHandle handle) override {
        struct stat status {};
        return ::fstat(fd(handle), &status) == 0 && S_ISCHR(status.st_mode);
    }

    // GNU's strerror_r, which jobs running at once may call.
    std::string describe(SystemError error) override {
        char words[256];
        return ::strerror_r(static_cast<int>(error), words, sizeof words);
    }

private:
    // An unnamed file gets a name of its own beside `name`, for the rename
    // that replaces it: through /proc, or where that is not mounted, straight
    // from the descriptor, which only a privileged process may.
    static SystemError nameUnnamed(TemporaryFile& temporary, const std::string& name) {
        const std::string path = "/proc/self/fd/" + std::to_string(fd(temporary.handle));
        for (int attempt = 0; attempt < namingAttempts; ++attempt) {
            const std::string candidate = temporaryNameBeside(name);
            int linked = ::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, candidate.c_str(),
                                  AT_SYMLINK_FOLLOW);
            if (linked != 0 && errno == ENOENT) {
                linked = ::linkat(fd(temporary.handle), "", AT_FDCWD, candidate.c_str(),
                                  AT_EMPTY_PATH);
            }
            if (linked == 0) {
                temporary.name = candidate;
                return 0;
            }
            if (errno != EEXIST) {
                return lastError();
            }
        }
        return lastError();
    }

    // Looked at before it is opened, so that opening a device or FIFO cannot
    // have an effect of its own; and again once it is open, since the name
    // may have changed hands in between.
    static SystemError openRegular(const std::string& name, int access, FileHandle& handle) {
        struct stat status {};
        if (::stat(name.c_str(), &status) != 0) {
            return lastError();
        }
        if (const SystemError error = refuseIfNotRegular(status); error != 0) {
            return error;
        }
        const int file = retryInterrupted(
            [&] { return ::open(name.c_str(), access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
        if (file < 0) {
            return lastError();
        }
        SystemError error = ::fstat(file, &status) == 0 ? refuseIfNotRegular(status) : lastError();
        if (error == 0 && ::fcntl(file, F_SETFL, ::fcntl(file, F_GETFL) & ~O_NONBLOCK) != 0) {
            error = lastError();
        }
        if (error != 0) {
            ::close(file);
            return error;
        }
        handle.value = file;
        return 0;
    }

    static SystemError refuseIfNotRegular(const struct stat& status) {
        if (S_ISREG(status.st_mode)) {
            return 0;
        }
        return S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    }

};

}  // namespace

FileSystem& nativeFileSystem() {
    static PosixFileSystem files;
    return files;
}

}  // namespace retrotext
