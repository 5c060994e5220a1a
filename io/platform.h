#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace retrotext {

// An error number as the tools report it: 0 is success; the platform's own
// numbers pass through, beside the few that the byte-file layer defines.
using ErrorNumber = std::uint16_t;

struct FileHandle {
    std::intptr_t value = -1;  // -1: none
};

// What makes two names the same file, whatever their spelling or links.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t object = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The one way to the operating system. Nothing outside io/ calls it, and it is
// an interface so that a test can put its own platform in its place and fail
// any call with any number.
//
// Every call that can fail returns its error number (0 on success) and leaves
// its results in out-parameters; it never throws. The numbers are already the
// tools' own: a full disk is 101, device errors are 150 and up.
class Platform {
public:
    virtual ~Platform() = default;

    // The command line after the program's name, as one text.
    virtual std::string argumentText() = 0;

    // Opens an existing regular file for reading and writing. Anything else
    // (a directory, a FIFO, a device) fails.
    virtual ErrorNumber openExisting(const std::string& name, FileHandle& handle) = 0;
    // The name of the file that `name` leads to when it is a symbolic link,
    // followed to its end; `name` itself when it is none.
    virtual ErrorNumber resolveLink(const std::string& name, std::string& target) = 0;
    // Creates a new file for reading and writing that only its owner may use,
    // owned like the open file `ownedLike` (its owner and group; on Windows its
    // security descriptor) as far as the process may set that, or like any
    // new file of the process where `ownedLike` is none. Never through a
    // symbolic link, and never into a file that is there already: a leftover
    // of an earlier run (a regular file with no other name, of this user or
    // owned like `ownedLike`) is removed first; anything else at the name
    // makes it fail.
    virtual ErrorNumber create(const std::string& name, FileHandle ownedLike,
                               FileHandle& handle) = 0;
    // Reads up to into.size() bytes at offset; got is 0 at the end of the file.
    virtual ErrorNumber readAt(FileHandle handle, std::uint64_t offset,
                               std::span<std::uint8_t> into, std::size_t& got) = 0;
    // Writes bytes at offset; written may be less than asked.
    virtual ErrorNumber writeAt(FileHandle handle, std::uint64_t offset,
                                std::span<const std::uint8_t> bytes, std::size_t& written) = 0;
    virtual ErrorNumber size(FileHandle handle, std::uint64_t& bytes) = 0;
    virtual ErrorNumber close(FileHandle handle) = 0;
    virtual ErrorNumber erase(const std::string& name) = 0;
    // Never replaces a file that already has the new name.
    virtual ErrorNumber rename(const std::string& from, const std::string& to) = 0;
    // Gives the file a further name (a hard link); linksUnsupported where the
    // file system has no such links.
    virtual ErrorNumber link(const std::string& from, const std::string& to) = 0;
    // Renames onto an existing name in one step: at every moment the name
    // holds either the old file or the new one.
    virtual ErrorNumber replace(const std::string& from, const std::string& to) = 0;
    // Waits for, then holds to the end of the process, an exclusive lock on the
    // current directory, which every run of the tools there takes.
    virtual ErrorNumber lockCurrentDirectory() = 0;
    virtual ErrorNumber identify(FileHandle handle, FileIdentity& identity) = 0;
    virtual ErrorNumber identify(const std::string& name, FileIdentity& identity) = 0;
    // 0 while `name` is the file `expected`; the system's number for a name
    // that is taken when another file has taken it.
    virtual ErrorNumber confirmIdentity(const std::string& name, const FileIdentity& expected) = 0;
    // Gives `to` the access rights of `from`: its permission bits, ACL and
    // extended attributes. Where its ACL cannot be copied, `to` is left to its
    // owner alone, so that it never grants more than `from` did.
    virtual ErrorNumber copyAccess(FileHandle from, FileHandle to) = 0;
    // Gives the file at `to` the attributes of the one at `from` that a
    // system keeps beside the access rights (Windows' hidden, system,
    // read-only and archive); nothing where there are none.
    virtual ErrorNumber copyAttributes(const std::string& from, const std::string& to) = 0;

    virtual ErrorNumber writeStandardOutput(std::span<const std::uint8_t> bytes,
                                            std::size_t& written) = 0;
    // A character device: the console, or a printer or null device that
    // standard output is redirected to.
    virtual bool standardOutputIsDevice() = 0;

    // From here on a keyboard break calls onBreak, and a failing device makes
    // the operation fail instead of stopping the process.
    virtual void takeOverBreakAndDeviceErrors(void (*onBreak)()) = 0;
    virtual void giveBackBreakAndDeviceErrors() = 0;
    [[noreturn]] virtual void exitProcess(int status) = 0;
};

// The platform of the machine the program runs on. Its first use opens the
// null device on each of the standard streams that is closed, so that no file
// opened later takes a stream's place and gets the console's text.
Platform& nativePlatform(int argc, char* argv[]);

}  // namespace retrotext
