// The file system on Linux. Besides POSIX it calls what only Linux has:
// extended attributes (the access ACL among them), renameat2 with
// RENAME_NOREPLACE and RENAME_EXCHANGE, unnamed files (O_TMPFILE) and their
// linking through /proc/self/fd, and sync_file_range. A port to another POSIX
// system starts from a copy of this file with those replaced.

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

// A stamp's times are nanoseconds since 1970; those before it count down,
// where a timespec's nanoseconds always count up from its second.
constexpr std::int64_t nanosecondsPerSecond = 1'000'000'000;

std::int64_t nanosecondsOf(const struct timespec& time) {
    return std::int64_t{time.tv_sec} * nanosecondsPerSecond + time.tv_nsec;
}

struct timespec timespecOf(std::int64_t nanoseconds) {
    std::int64_t seconds = nanoseconds / nanosecondsPerSecond;
    std::int64_t rest = nanoseconds % nanosecondsPerSecond;
    if (rest < 0) {
        --seconds;
        rest += nanosecondsPerSecond;
    }
    struct timespec time {};
    time.tv_sec = static_cast<time_t>(seconds);
    time.tv_nsec = static_cast<long>(rest);
    return time;
}

// Where a call that takes a directory and a name in it finds the file.
struct At {
    int directory;
    const char* name;
};

At at(const FileName& name) {
    if (name.isInDirectory()) {
        return {fd(name.directory), name.inDirectory.c_str()};
    }
    return {AT_FDCWD, name.path.c_str()};
}

// A name in an open directory is never followed where it is a link; a path
// is, as every system call follows it.
int noFollowIn(const FileName& name) {
    return name.isInDirectory() ? O_NOFOLLOW : 0;
}

SystemError statusAt(const FileName& name, struct stat& status) {
    const At file = at(name);
    const int flags = name.isInDirectory() ? AT_SYMLINK_NOFOLLOW : 0;
    return ::fstatat(file.directory, file.name, &status, flags) == 0 ? 0 : lastError();
}

FileIdentity identityOf(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// The name under which the kernel keeps a file's access ACL.
constexpr const char* accessAclName = "system.posix_acl_access";

// The modes that files are made with: one for its owner alone, and the one
// that a shell's `>` makes a new file with, which the umask or the
// directory's default ACL then narrows.
constexpr mode_t ownerOnlyMode = 0600;
constexpr mode_t newFileMode = 0666;

int createNew(const FileName& name, mode_t mode = ownerOnlyMode) {
    const At file = at(name);
    return retryInterrupted([&] {
        return ::openat(file.directory, file.name,
                        O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
    });
}

// What is at a name that create() needs: a leftover of an earlier run (a
// regular file with no other name, of this user or of `owner`, whom that run
// gave it) is removed; anything else stays, and its kind gives the number.
SystemError removeLeftover(const FileName& name, uid_t owner) {
    struct stat status {};
    const At file = at(name);
    if (::fstatat(file.directory, file.name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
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
    return ::unlinkat(file.directory, file.name, 0) == 0 ? 0 : lastError();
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

// The permission bits of `model` for `file`, but set-user-ID and
// set-group-ID only where `file` has its owner and group: as after chown,
// a program must not run as an owner who did not write it.
mode_t modeFor(const struct stat& file, const struct stat& model) {
    const bool sameOwners = file.st_uid == model.st_uid && file.st_gid == model.st_gid;
    return model.st_mode & (sameOwners ? 07777 : 01777);
}

class LinuxFileSystem final : public FileSystem {
public:
    SystemError openExisting(const FileName& name, FileHandle& handle) override {
        return openRegular(name, O_RDWR, handle);
    }

    SystemError openForReading(const FileName& name, FileHandle& handle) override {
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
    SystemError create(const FileName& name, FileHandle ownedLike, FileHandle& handle) override {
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

    SystemError erase(const FileName& name) override {
        const At file = at(name);
        return ::unlinkat(file.directory, file.name, 0) == 0 ? 0 : lastError();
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

    SystemError link(const FileName& from, const FileName& to) override {
        const At source = at(from);
        const At target = at(to);
        if (::linkat(source.directory, source.name, target.directory, target.name, 0) == 0) {
            return 0;
        }
        // EPERM: a file system such as FAT that has no hard links.
        return errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS ? linksUnsupported
                                                                        : lastError();
    }

    SystemError replace(const FileName& from, const FileName& to) override {
        const At source = at(from);
        const At target = at(to);
        return ::renameat(source.directory, source.name, target.directory, target.name) == 0
                   ? 0
                   : lastError();
    }

    SystemError replaceIfStill(const FileName& from, const FileName& to,
                               const FileIdentity& expected) override {
        const At source = at(from);
        const int file = retryInterrupted([&] {
            return ::openat(source.directory, source.name,
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        });
        if (file >= 0) {
            startWritingOut(file);
            ::close(file);
        }
        return swapIfStill(from, to, expected);
    }

    SystemError identify(FileHandle handle, FileIdentity& identity) override {
        struct stat status {};
        if (::fstat(fd(handle), &status) != 0) {
            return lastError();
        }
        identity = identityOf(status);
        return 0;
    }

    SystemError sizeOf(const FileName& name, std::uint64_t& bytes) override {
        struct stat status {};
        if (const SystemError error = statusAt(name, status); error != 0) {
            return error;
        }
        bytes = static_cast<std::uint64_t>(status.st_size);
        return 0;
    }

    SystemError identify(const FileName& name, FileIdentity& identity) override {
        struct stat status {};
        if (const SystemError error = statusAt(name, status); error != 0) {
            return error;
        }
        identity = identityOf(status);
        return 0;
    }

    SystemError confirmIdentity(const FileName& name, const FileIdentity& expected) override {
        struct stat status {};
        const At file = at(name);
        if (::fstatat(file.directory, file.name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            return lastError();
        }
        return identityOf(status) == expected ? 0 : nameTakenByAnother;
    }

    SystemError stamp(FileHandle handle, FileStamp& stamp) override {
        struct stat status {};
        if (::fstat(fd(handle), &status) != 0) {
            return lastError();
        }
        stamp = {static_cast<std::uint64_t>(status.st_size), nanosecondsOf(status.st_mtim),
                 nanosecondsOf(status.st_atim)};
        return 0;
    }

    SystemError setTimes(FileHandle handle, const FileStamp& times) override {
        const struct timespec both[2] = {timespecOf(times.accessed), timespecOf(times.modified)};
        return ::futimens(fd(handle), both) == 0 ? 0 : lastError();
    }

    // With an ACL the group bits are only its mask: without the ACL itself
    // they would open the file to the owning group and close it to the users
    // it names. An ACL that the directory's default gave `to` goes first, as
    // the input has none to take its place.
    SystemError copyAccess(FileHandle from, FileHandle to) override {
        struct stat status {};
        struct stat copy {};
        if (::fstat(fd(from), &status) != 0 || ::fstat(fd(to), &copy) != 0) {
            return lastError();
        }
        const mode_t mode = modeFor(copy, status);
        const std::vector<std::string> names = extendedAttributeNames(fd(from));
        const bool hasAcl = std::find(names.begin(), names.end(), accessAclName) != names.end();
        bool ownerOnly = false;
        if (!hasAcl && ::fremovexattr(fd(to), accessAclName) != 0 && errno != ENODATA &&
            errno != ENOTSUP) {
            ownerOnly = true;
        }
        if (::fchmod(fd(to), mode) != 0) {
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
            return ::fchmod(fd(to), mode & 0700) == 0 ? 0 : lastError();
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

    SystemError openDirectory(const FileName& name, Directory& directory) override {
        const At file = at(name);
        const int opened = retryInterrupted([&] {
            return ::openat(file.directory, file.name,
                            O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC | noFollowIn(name));
        });
        if (opened < 0) {
            const SystemError error = lastError();
            struct stat status {};
            const bool link =
                name.isInDirectory() && statusAt(name, status) == 0 && S_ISLNK(status.st_mode);
            return link ? symbolicLinkNotFollowed : error;
        }
        directory = {{opened}, name.path};
        return 0;
    }

    // Through a descriptor of its own, whose reading position is the
    // listing's alone.
    SystemError listDirectory(const Directory& directory,
                              std::vector<DirectoryEntry>& entries) override {
        const int own = retryInterrupted([&] {
            return ::openat(fd(directory.handle), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        });
        DIR* listing = own < 0 ? nullptr : ::fdopendir(own);
        if (listing == nullptr) {
            const SystemError error = lastError();
            if (own >= 0) {
                ::close(own);
            }
            return error;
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

    SystemError createTemporaryBeside(const FileName& file, FileHandle ownedLike,
                                      TemporaryFile& temporary, TemporaryNaming naming) override {
        if (const SystemError error = makeTemporary(file, ownerOnlyMode, temporary, naming);
            error != 0) {
            return error;
        }
        struct stat model {};
        if (ownedLike.value >= 0 && ::fstat(fd(ownedLike), &model) == 0) {
            giveOwnerAndGroup(fd(temporary.handle), model);
        }
        return 0;
    }

    SystemError putTemporaryInPlace(TemporaryFile& temporary, const FileName& name,
                                    const std::optional<FileIdentity>& replacing) override {
        if (!temporary.isNamed()) {
            if (const SystemError error = nameUnnamed(temporary, name); error != 0) {
                discardTemporary(temporary);
                return error;
            }
        }
        if (replacing) {
            startWritingOut(fd(temporary.handle));
        }
        if (const SystemError error = close(temporary.handle); error != 0) {
            erase(temporary.name);
            return error;
        }
        const SystemError error = replacing ? swapIfStill(temporary.name, name, *replacing)
                                            : replace(temporary.name, name);
        if (error != 0) {
            erase(temporary.name);
            return error;
        }
        return 0;
    }

    SystemError discardTemporary(TemporaryFile& temporary) override {
        SystemError error = close(temporary.handle);
        if (temporary.isNamed()) {
            if (const SystemError erased = erase(temporary.name); error == 0) {
                error = erased;
            }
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

    // Never O_TRUNC: a regular file that took the name meanwhile is left as
    // it is, as is a directory, which O_WRONLY cannot open.
    SystemError openStreamForWriting(const std::string& name, FileHandle& handle) override {
        const int stream =
            retryInterrupted([&] { return ::open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC); });
        if (stream < 0) {
            return lastError();
        }
        struct stat status {};
        SystemError error = ::fstat(stream, &status) == 0 ? 0 : lastError();
        if (error == 0 && S_ISREG(status.st_mode)) {
            error = EEXIST;
        }
        if (error != 0) {
            ::close(stream);
            return error;
        }
        handle.value = stream;
        return 0;
    }

    // Unnamed, the kernel gives it what `>` gives a new file (the umask, or
    // the directory's default ACL), and nobody else can reach it until it
    // takes its name; named, it can be read as it is written, as `>`'s file
    // can.
    SystemError createTemporaryForNewFile(const FileName& file, FileHandle modeLike,
                                          TemporaryFile& temporary) override {
        struct stat model {};
        const bool hasModel = modeLike.value >= 0 && ::fstat(fd(modeLike), &model) == 0;
        return makeTemporary(file, hasModel ? model.st_mode & 0777 : newFileMode, temporary,
                             TemporaryNaming::unnamedWherePossible);
    }

    bool ownedAlike(FileHandle file, FileHandle model) override {
        struct stat made {};
        struct stat wanted {};
        return ::fstat(fd(file), &made) == 0 && ::fstat(fd(model), &wanted) == 0 &&
               made.st_uid == wanted.st_uid && made.st_gid == wanted.st_gid;
    }

private:
    // Unnamed (O_TMPFILE) where the file system can, so that a process that
    // dies leaves nothing; else under a name of its own, made with O_EXCL.
    static SystemError makeTemporary(const FileName& file, mode_t mode, TemporaryFile& temporary,
                                     TemporaryNaming naming) {
        int made = retryInterrupted([&] {
            return file.isInDirectory()
                       ? ::openat(fd(file.directory), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode)
                       : ::open(pathOrHere(directoryOf(file.path)).c_str(),
                                O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
        });
        if (made < 0 && naming == TemporaryNaming::unnamedOnly && meansNoUnnamedFiles(errno)) {
            return unnamedUnsupported;
        }
        FileName name{std::string{}};
        for (int attempt = 0; made < 0 && attempt < namingAttempts; ++attempt) {
            if (attempt == 0 ? !meansNoUnnamedFiles(errno) : errno != EEXIST) {
                return lastError();
            }
            name = temporaryNameBeside(file);
            made = createNew(name, mode);
        }
        if (made < 0) {
            return lastError();
        }
        temporary = {{made}, name};
        return 0;
    }

    // A rename over a file makes ext4 start writing the new file's data out
    // (its auto_da_alloc), so that a system that stops soon after cannot
    // leave the name with an empty file and the original gone. A swap of
    // names does not, so the data is started on its way before it.
    static void startWritingOut(int file) { ::sync_file_range(file, 0, 0, SYNC_FILE_RANGE_WRITE); }

    // The two names swap their files, and the file that came out is looked
    // at: the one expected is then removed, another is swapped back.
    SystemError swapIfStill(const FileName& from, const FileName& to,
                            const FileIdentity& expected) {
        if (!swapNames(from, to)) {
            if (errno != EINVAL && errno != ENOSYS) {
                return lastError();
            }
            if (const SystemError error = confirmIdentity(to, expected); error != 0) {
                return error;
            }
            return replace(from, to);
        }
        // A symbolic link that came out is another file, even one that leads
        // to the file expected.
        const SystemError cameOut = confirmIdentity(from, expected);
        if (cameOut == 0) {
            // Gone from the name already; a failure to unlink it only leaves
            // its bytes under the temporary name.
            erase(from);
            return 0;
        }
        swapNames(from, to);
        return cameOut;
    }

    static bool swapNames(const FileName& one, const FileName& other) {
        const At first = at(one);
        const At second = at(other);
        return ::renameat2(first.directory, first.name, second.directory, second.name,
                           RENAME_EXCHANGE) == 0;
    }

    // An unnamed file gets a name of its own beside `name`, for the rename
    // that replaces it: through /proc, or where that is not mounted, straight
    // from the descriptor, which only a privileged process may.
    static SystemError nameUnnamed(TemporaryFile& temporary, const FileName& name) {
        const std::string path = "/proc/self/fd/" + std::to_string(fd(temporary.handle));
        for (int attempt = 0; attempt < namingAttempts; ++attempt) {
            const FileName candidate = temporaryNameBeside(name);
            const At target = at(candidate);
            int linked =
                ::linkat(AT_FDCWD, path.c_str(), target.directory, target.name, AT_SYMLINK_FOLLOW);
            if (linked != 0 && errno == ENOENT) {
                linked = ::linkat(fd(temporary.handle), "", target.directory, target.name,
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
    static SystemError openRegular(const FileName& name, int access, FileHandle& handle) {
        struct stat status {};
        if (const SystemError error = statusAt(name, status); error != 0) {
            return error;
        }
        if (const SystemError error = refuseIfNotRegular(name, status); error != 0) {
            return error;
        }
        const At at = retrotext::at(name);
        const int file = retryInterrupted([&] {
            return ::openat(at.directory, at.name,
                            access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | noFollowIn(name));
        });
        if (file < 0) {
            return errno == ELOOP && name.isInDirectory() ? symbolicLinkNotFollowed : lastError();
        }
        SystemError error =
            ::fstat(file, &status) == 0 ? refuseIfNotRegular(name, status) : lastError();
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

    // In an open directory, what a walk found there can be told apart.
    static SystemError refuseIfNotRegular(const FileName& name, const struct stat& status) {
        if (S_ISREG(status.st_mode)) {
            return 0;
        }
        if (S_ISDIR(status.st_mode)) {
            return EISDIR;
        }
        if (!name.isInDirectory()) {
            return EINVAL;
        }
        return S_ISLNK(status.st_mode) ? symbolicLinkNotFollowed : notARegularFile;
    }
};

}  // namespace

FileSystem& nativeFileSystem() {
    static LinuxFileSystem files;
    return files;
}

}  // namespace retrotext
