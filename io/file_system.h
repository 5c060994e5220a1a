#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "io/file_name.h"
#include "io/system_error.h"

namespace retrotext {

// What makes two names the same file, whatever their spelling or links.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t object = 0;
    bool operator==(const FileIdentity&) const = default;
};

// What stands at a name, a symbolic link not followed.
enum class FileKind {
    regular,
    directory,
    symbolicLink,
    other,  // a FIFO, a device, a socket
};

struct DirectoryEntry {
    std::string name;  // without the directory's
    FileKind kind;
};

// A file's size and the time it was last written, which tell that it was
// written to meanwhile, and the time it was last read, which does not:
// reading the file may set it, so that two stamps compare without it.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // in the system's own units
    std::int64_t accessed = 0;  // the same
    bool operator==(const FileStamp& other) const {
        return size == other.size && modified == other.modified;
    }
};

// A file for text that is to take another file's place, beside it. Where the
// file system allows, it has no name until it takes that place, so that no
// process that dies leaves it behind; else its name says what it is:
// ".NAME.retrotext-XXXXXX" beside NAME.
enum class TemporaryNaming { unnamedWherePossible, unnamedOnly };

struct TemporaryFile {
    FileHandle handle;
    FileName name{std::string{}};  // an empty path while it has none
    bool isNamed() const { return !name.path.empty(); }
};

// The system's own error for a name that is taken, which confirmIdentity()
// and replaceIfStill() give when another file has taken the name.
#if defined(_WIN32)
inline constexpr SystemError nameTakenByAnother = 183;  // ERROR_ALREADY_EXISTS
#else
inline constexpr SystemError nameTakenByAnother = EEXIST;
#endif

// How a line typed at a terminal ends, as a read brings it: in the console's
// CR LF on Windows, in LF where the terminal makes Enter a newline.
#if defined(_WIN32)
inline constexpr std::string_view typedLineEnd = "\r\n";
#else
inline constexpr std::string_view typedLineEnd = "\n";
#endif

// The seam's own answers where a name in an open directory, which is opened
// only as a regular file, holds something else: a symbolic link, which is not
// followed there, or a FIFO, device or socket. No system uses these numbers.
inline constexpr SystemError symbolicLinkNotFollowed = 0xFFFF'FFFEu;
inline constexpr SystemError notARegularFile = 0xFFFF'FFFDu;

// The operating system's files, and the one way to them: nothing outside io/
// calls the system, and this is an interface so that a test can put its own
// in its place and fail any call with any error.
//
// Every call that can fail returns the system's error (0 on success) and
// leaves its results in out-parameters; none throws.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    // The name of the file that `name` leads to when it is a symbolic link,
    // followed to its end; `name` itself when it is none.
    virtual SystemError resolveLink(const std::string& name, std::string& target) = 0;
    // Opens an existing regular file for reading and writing, or for reading
    // only. Anything else (a directory, a FIFO, a device) fails.
    // A name in an open directory that holds a symbolic link or a special
    // file gives symbolicLinkNotFollowed or notARegularFile.
    virtual SystemError openExisting(const FileName& name, FileHandle& handle) = 0;
    virtual SystemError openForReading(const FileName& name, FileHandle& handle) = 0;
    // Creates a new file for reading and writing that only its owner may use,
    // owned like the open file `ownedLike` (its owner and group; on Windows its
    // security descriptor) as far as the process may set that, or like any
    // new file of the process where `ownedLike` is none. Never through a
    // symbolic link, and never into a file that is there already: a leftover
    // of an earlier run (a regular file with no other name, of this user or
    // owned like `ownedLike`) is removed first; anything else at the name
    // makes it fail.
    virtual SystemError create(const FileName& name, FileHandle ownedLike, FileHandle& handle) = 0;

    // Reads up to into.size() bytes at offset; got is 0 at the end of the file.
    virtual SystemError readAt(FileHandle handle, std::uint64_t offset,
                               std::span<std::uint8_t> into, std::size_t& got) = 0;
    // Writes bytes at offset; written may be less than asked.
    virtual SystemError writeAt(FileHandle handle, std::uint64_t offset,
                                std::span<const std::uint8_t> bytes, std::size_t& written) = 0;
    // The same on a stream, which has no offsets (standard input and output,
    // a pipe): from and to wherever it stands.
    virtual SystemError read(FileHandle handle, std::span<std::uint8_t> into, std::size_t& got) = 0;
    virtual SystemError write(FileHandle handle, std::span<const std::uint8_t> bytes,
                              std::size_t& written) = 0;
    virtual SystemError size(FileHandle handle, std::uint64_t& bytes) = 0;
    // The size of the file at a name, which a progress line counts on before
    // the file is opened (a link in an open directory not followed).
    virtual SystemError sizeOf(const FileName& name, std::uint64_t& bytes) = 0;
    // A character device: the console, or a printer or null device that a
    // standard stream is redirected to.
    virtual bool isCharacterDevice(FileHandle handle) = 0;
    virtual SystemError close(FileHandle handle) = 0;

    virtual SystemError erase(const FileName& name) = 0;
    // Never replaces a file that already has the new name.
    virtual SystemError rename(const std::string& from, const std::string& to) = 0;
    // Gives the file a further name (a hard link); linksUnsupported where the
    // file system has no such links.
    virtual SystemError link(const FileName& from, const FileName& to) = 0;
    // Renames onto an existing name in one step: at every moment the name
    // holds either the old file or the new one.
    virtual SystemError replace(const FileName& from, const FileName& to) = 0;
    // The same, only while `to` is the file `expected`: where another file
    // has taken that name, nameTakenByAnother, with both names left to what
    // they held. Where the system can swap two names in one step, no other
    // program can slip a file in between the look and the rename; else
    // (Windows, file systems without that swap) the name is looked at just
    // before the rename.
    virtual SystemError replaceIfStill(const FileName& from, const FileName& to,
                                       const FileIdentity& expected) = 0;

    virtual SystemError identify(FileHandle handle, FileIdentity& identity) = 0;
    // Of a name in an open directory, what stands there, a link not followed.
    virtual SystemError identify(const FileName& name, FileIdentity& identity) = 0;
    // 0 while `name` is the file `expected`; nameTakenByAnother when another
    // file has taken it; else the system's error for looking at the name.
    virtual SystemError confirmIdentity(const FileName& name, const FileIdentity& expected) = 0;
    virtual SystemError stamp(FileHandle handle, FileStamp& stamp) = 0;
    // Gives the open file the times of last reading and writing that `times`
    // holds, as stamp() gave them; its size is not touched.
    virtual SystemError setTimes(FileHandle handle, const FileStamp& times) = 0;
    // Gives `to` the access rights of `from`: its permission bits, ACL and
    // extended attributes. Where its ACL cannot be copied, `to` is left to its
    // owner alone, so that it never grants more than `from` did.
    virtual SystemError copyAccess(FileHandle from, FileHandle to) = 0;
    // Gives the file at `to` the attributes of the one at `from` that a
    // system keeps beside the access rights (Windows' hidden, system,
    // read-only and archive); nothing where there are none.
    virtual SystemError copyAttributes(const std::string& from, const std::string& to) = 0;

    virtual SystemError kindOf(const std::string& name, FileKind& kind) = 0;
    // Opens a directory to find files through (a symbolic link at a name in
    // an open directory fails with symbolicLinkNotFollowed, a file with ENOTDIR's
    // equal); close() closes it.
    virtual SystemError openDirectory(const FileName& name, Directory& directory) = 0;
    // The entries of an open directory, "." and ".." left out, in no order.
    virtual SystemError listDirectory(const Directory& directory,
                                      std::vector<DirectoryEntry>& entries) = 0;
    // A terminal, where a person reads what is written.
    virtual bool isTerminal(FileHandle handle) = 0;

    // A new temporary file beside `file`, in its directory, that only its
    // owner may use, owned like the open file `ownedLike` as create() does:
    // unnamed where the file system can make it so, else under a name of its
    // own; or, asked for unnamed alone, which leaves nothing behind when it
    // is discarded, unnamedUnsupported where it cannot be.
    virtual SystemError createTemporaryBeside(const FileName& file, FileHandle ownedLike,
                                              TemporaryFile& temporary, TemporaryNaming naming) = 0;
    // Closes the temporary file, and puts it under `name` in one step,
    // replacing the file there (whose attributes it takes on Windows): where
    // `replacing` is given, only while that is the file there, as
    // replaceIfStill() does. Whatever fails, the temporary file is closed,
    // and gone unless it took the name.
    virtual SystemError putTemporaryInPlace(TemporaryFile& temporary, const FileName& name,
                                            const std::optional<FileIdentity>& replacing) = 0;
    // Closes the temporary file and removes it.
    virtual SystemError discardTemporary(TemporaryFile& temporary) = 0;

    // The system's own words for an error, such as "No space left on device".
    virtual std::string describe(SystemError error) = 0;

    // Opens the FIFO, device or socket at `name`, a symbolic link followed,
    // to write into it where it stands, as a shell's `>` does: it never
    // creates a file, never becomes the controlling terminal, and refuses a
    // regular file (EEXIST; on Windows ERROR_FILE_EXISTS), which is never
    // written over that way without being emptied.
    virtual SystemError openStreamForWriting(const std::string& name, FileHandle& handle) = 0;
    // A new temporary file beside `file` as createTemporaryBeside() makes
    // one, for a file that is not there yet: owned like any new file of the
    // process, with the access rights that the system gives a new file there
    // (on POSIX the mode asked for less the umask, or the directory's default
    // ACL). The mode asked for is the permission bits of the open file
    // `modeLike`, as cp asks for its copy's, or where that is none, 0666, as
    // a shell's `>` asks.
    virtual SystemError createTemporaryForNewFile(const FileName& file, FileHandle modeLike,
                                                  TemporaryFile& temporary) = 0;
    // Whether the open file `file` has the owner and group of `model`, as
    // create() and createTemporaryBeside() give them where the process may.
    virtual bool ownedAlike(FileHandle file, FileHandle model) = 0;
};

}  // namespace retrotext
