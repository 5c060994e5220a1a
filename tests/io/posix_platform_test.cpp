/*
 * Checks the native POSIX platform against the real system: files, links, pipes, devices, locales
 * and limits. Most tests make their files under relative names, call the file system interface,
 * then look at the result with plain system calls or readFile(). What would change the whole
 * process, such as a size limit or the environment, happens in a child, which hands its finding
 * back as its exit status. Errors are compared with errno values, or with the program's own
 * numbers where it has them.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "dos_runtime/dos_numbers.h"
#include "dos_runtime/io_status.h"
#include "dos_runtime/program.h"
#include "io/byte_file.h"
#include "io/platform.h"
#include "support/child_process.h"
#include "support/posix_modes.h"
#include "support/temp_dir.h"

namespace retrotext {
namespace {

using testing::readFile;
using testing::writeFile;

class PosixPlatformTest : public ::testing::Test {
protected:
    testing::TempDir dir;
    FileSystem& files = nativePlatform(0, nullptr).files;
};

TEST_F(PosixPlatformTest, FullDeviceGivesTheSystemsErrorInItsOwnWords) {
    // /dev/full refuses every write with ENOSPC. The error comes back as the child's exit status,
    // which carries only eight bits, enough for this number.
    const testing::ChildResult child = testing::runInChild([] {
        const int full = ::open("/dev/full", O_WRONLY);
        std::size_t written = 0;
        const std::uint8_t byte = 'x';
        ::_exit(
            static_cast<int>(nativePlatform(0, nullptr).files.write({full}, {&byte, 1}, written)));
    });
    EXPECT_EQ(child.exitStatus, ENOSPC);
    EXPECT_EQ(files.describe(ENOSPC), "No space left on device");
}

TEST_F(PosixPlatformTest, FileSizeLimitIsAFullDiskAndKeepsWhatFitted) {
    // The limit is set in a child because it holds for the whole process and, with the hard limit
    // lowered too, an ordinary process could not raise it again.
    const testing::ChildResult child = testing::runInChild([] {
        // Must come before the writes: going past the limit raises SIGXFSZ, which by default ends
        // the process.
        startProgram(nativePlatform(0, nullptr));  // the limit must not kill the process
        const rlimit limit{1000, 1000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ByteFile file(programFiles(), pendingIoStatus());
        file.assign("big");
        file.create();
        // Three times the limit. The system takes the first 1000 bytes and refuses the rest, which
        // must be reported as diskFull with those 1000 kept.
        for (int i = 0; i < 3000; ++i) {
            file.writeByte('x');
        }
        file.flush();
        ::_exit(takeIoStatus());
    });
    EXPECT_EQ(child.exitStatus, diskFull);
    EXPECT_EQ(readFile("big"), std::string(1000, 'x'));
}

// The character set is the locale's that the C library chooses from the
// environment, and asking for it leaves the program's own locale "C".
TEST_F(PosixPlatformTest, CharacterSetIsUtf8WhereTheEnvironmentsLocaleSaysSo) {
    // A null means the variable is unset. LC_ALL goes before LC_CTYPE, and that before LANG. The
    // last case names a locale that does not exist: neither the UTF-8 in its name nor the valid
    // LANG behind it counts.
    const struct {
        const char* lcAll;
        const char* lcCtype;
        const char* lang;
        bool utf8;
    } cases[] = {
        {nullptr, nullptr, nullptr, false},
        {nullptr, nullptr, "C.UTF-8", true},
        {nullptr, "C.UTF-8", "C", true},
        {"C", "C.UTF-8", "C.UTF-8", false},
        {"xx_NOWHERE.UTF-8", nullptr, "C.UTF-8", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "-") + " " + (c.lcCtype ? c.lcCtype : "-") +
                     " " + (c.lang ? c.lang : "-"));
        const testing::ChildResult child = testing::runInChild([&] {
            for (const auto& [name, value] :
                 {std::pair{"LC_ALL", c.lcAll}, {"LC_CTYPE", c.lcCtype}, {"LANG", c.lang}}) {
                // A null has to unset the variable, not just skip it, because the child inherits
                // the environment the tests run in.
                if (value != nullptr) {
                    ::setenv(name, value, 1);
                } else {
                    ::unsetenv(name);
                }
            }
            const bool utf8 = nativePlatform(0, nullptr).process.characterSetIsUtf8();
            // With a null, setlocale() only asks. It is asked after the call under test, to see
            // whether that call left a change; status 2 matches neither expected result.
            if (std::string(::setlocale(LC_CTYPE, nullptr)) != "C") {
                ::_exit(2);  // the program's own locale changed
            }
            ::_exit(utf8 ? 1 : 0);
        });
        EXPECT_EQ(child.exitStatus, c.utf8 ? 1 : 0);
    }
}

// Opening a fifo to read waits by default for a writer, so an implementation that opened first and
// looked at the kind later could hang here.
TEST_F(PosixPlatformTest, OpensOnlyRegularFiles) {
    ASSERT_EQ(::mkdir("directory", 0755), 0);
    ASSERT_EQ(::mkfifo("fifo", 0644), 0);
    const int unixSocket = testing::bindSocket("socket");
    for (const char* name : {"directory", "fifo", "socket", "/dev/null", "/dev/zero", "missing"}) {
        FileHandle handle;
        EXPECT_NE(files.openExisting(name, handle), 0u) << name;
        EXPECT_NE(files.openForReading(name, handle), 0u) << name;
    }
    ::close(unixSocket);
}

// EBADF shows that the handle itself is read-only; the file's permissions play no part in the
// refusal.
TEST_F(PosixPlatformTest, OpenedForReadingAFileCannotBeWritten) {
    writeFile("text", "keep");
    FileHandle handle;
    ASSERT_EQ(files.openForReading("text", handle), 0u);
    std::size_t written = 0;
    const std::uint8_t byte = 'x';
    EXPECT_EQ(files.writeAt(handle, 0, {&byte, 1}, written), static_cast<SystemError>(EBADF));
    files.close(handle);
    EXPECT_EQ(readFile("text"), "keep");
}

// A pipe has no offsets, and positioned calls on it fail with ESPIPE, so read() and write() must
// do without them.
TEST_F(PosixPlatformTest, StreamsAreReadAndWrittenWithoutOffsets) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const std::string text = "through a pipe";
    std::size_t written = 0;
    ASSERT_EQ(
        files.write({ends[1]}, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                    written),
        0u);
    // While a write end is open, a read from the empty pipe waits. Closing it lets the loop below
    // get its 0.
    files.close({ends[1]});
    std::string read;
    for (;;) {
        // Smaller than the text, so its 14 bytes come as 4, 4, 4 and 2 before the read that brings
        // nothing.
        std::uint8_t chunk[4];
        std::size_t got = 0;
        ASSERT_EQ(files.read({ends[0]}, chunk, got), 0u);
        if (got == 0) {
            break;
        }
        read.append(reinterpret_cast<const char*>(chunk), got);
    }
    files.close({ends[0]});
    EXPECT_EQ(written, text.size());
    EXPECT_EQ(read, text);
}

// Following the link would open the target and could empty it. ELOOP is the system's answer where
// an open may not follow a link.
TEST_F(PosixPlatformTest, CreateDoesNotWriteThroughASymbolicLink) {
    writeFile("target", "keep");
    ASSERT_EQ(::symlink("target", "planted"), 0);
    FileHandle handle;
    EXPECT_EQ(files.create("planted", {}, handle), static_cast<SystemError>(ELOOP));
    EXPECT_EQ(readFile("target"), "keep");
}

TEST_F(PosixPlatformTest, CreatesOwnedLikeTheModelAndCopiesItsPermissionBits) {
    writeFile("model", "");
    testing::giveUnusualModeAndOwner("model");
    FileHandle model;
    FileHandle copy;
    ASSERT_EQ(files.openExisting("model", model), 0u);
    ASSERT_EQ(files.create("copy", model, copy), 0u);
    // Works on the two open handles, not on names, so both are closed only afterwards.
    EXPECT_EQ(files.copyAccess(model, copy), 0u);
    files.close(model);
    files.close(copy);
    testing::expectUnusualModeAndOwner("copy");
}

// Sorted, because directory_iterator gives entries in no fixed order. It leaves out "." and "..",
// so a directory with one file gives one name.
std::vector<std::string> namesIn(const char* directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Whether named or not, it is private while written, takes its place in
// one step, and leaves nothing behind when it is given up.
TEST_F(PosixPlatformTest, TemporaryFileBesideTakesTheNameInOneStepOrLeavesNothing) {
    ASSERT_EQ(::mkdir("sub", 0755), 0);
    writeFile("sub/text.txt", "old");
    // The kept round comes first and puts "new" under the name; the round given up must then leave
    // that "new" untouched.
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "kept" : "given up");
        TemporaryFile temporary;
        ASSERT_EQ(files.createTemporaryBeside("sub/text.txt", {}, temporary,
                                              TemporaryNaming::unnamedWherePossible),
                  0u);
        struct stat status {};
        ASSERT_EQ(::fstat(static_cast<int>(temporary.handle.value), &status), 0);
        // 077 masks the bits of group and others, so a mode of 0600 passes and 0644 does not.
        EXPECT_EQ(status.st_mode & 077, 0u);
        const std::string text = keep ? "new" : "given up";
        std::size_t written = 0;
        files.write(temporary.handle,
                    {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, written);
        if (keep) {
            // No identity is given, so whatever file has the name is replaced.
            ASSERT_EQ(files.putTemporaryInPlace(temporary, "sub/text.txt", std::nullopt), 0u);
        } else {
            ASSERT_EQ(files.discardTemporary(temporary), 0u);
        }
        // Holds in both rounds: a temporary with a name of its own would show up here as a second
        // entry.
        EXPECT_EQ(namesIn("sub"), std::vector<std::string>{"text.txt"});
        EXPECT_EQ(readFile("sub/text.txt"), "new");
    }
}

// Another program may move the file away and put a new one under its name
// at any moment, the last one before the rename too: that new file is
// never replaced, nor a symbolic link to the file moved, and nothing is
// left beside it.
TEST_F(PosixPlatformTest, ReplacesOnlyTheFileExpectedAtTheName) {
    ASSERT_EQ(::mkdir("sub", 0755), 0);
    // The order matters: the values 0, 1 and 2 index the expected texts below.
    enum class Taken { no, byAnotherFile, byALinkToTheFile };
    for (const bool unnamed : {true, false}) {
        for (const Taken taken : {Taken::no, Taken::byAnotherFile, Taken::byALinkToTheFile}) {
            SCOPED_TRACE(std::string(unnamed ? "unnamed" : "named") + " " +
                         std::to_string(static_cast<int>(taken)));
            writeFile("sub/text.txt", "old");
            FileIdentity original;
            ASSERT_EQ(files.identify("sub/text.txt", original), 0u);
            if (taken != Taken::no) {
                // Moved, not deleted: the original lives on, so its identity cannot pass to the
                // new file, and the link below has it to point to.
                ASSERT_EQ(::rename("sub/text.txt", "moved.txt"), 0);
            }
            if (taken == Taken::byAnotherFile) {
                writeFile("sub/text.txt", "another program's");
            } else if (taken == Taken::byALinkToTheFile) {
                // The target is read from the link's own directory, sub, hence the "..". Followed,
                // the link leads to the original's identity, so a check that follows links would
                // take it for the expected file.
                ASSERT_EQ(::symlink("../moved.txt", "sub/text.txt"), 0);
            }
            SystemError error = 0;
            if (unnamed) {
                TemporaryFile temporary;
                ASSERT_EQ(files.createTemporaryBeside("sub/text.txt", {}, temporary,
                                                      TemporaryNaming::unnamedOnly),
                          0u);
                std::size_t written = 0;
                files.write(temporary.handle, {reinterpret_cast<const std::uint8_t*>("new"), 3},
                            written);
                error = files.putTemporaryInPlace(temporary, "sub/text.txt", original);
            } else {
                writeFile("sub/new.txt", "new");
                // A refused replacement leaves the new file where it was. The test removes it
                // itself, or the listing below would find two names.
                error = files.replaceIfStill("sub/new.txt", "sub/text.txt", original);
                if (taken != Taken::no) {
                    EXPECT_EQ(readFile("sub/new.txt"), "new");
                    ::unlink("sub/new.txt");
                }
            }
            EXPECT_EQ(error, taken == Taken::no ? 0u : nameTakenByAnother);
            EXPECT_EQ(namesIn("sub"), std::vector<std::string>{"text.txt"});
            struct stat status {};
            // lstat() looks at the link itself, where stat() would follow it and report a regular
            // file.
            ASSERT_EQ(::lstat("sub/text.txt", &status), 0);
            EXPECT_EQ(S_ISLNK(status.st_mode), taken == Taken::byALinkToTheFile);
            const char* const expected[] = {"new", "another program's", "old"};
            // Read through the link, the text is the moved file's "old".
            EXPECT_EQ(readFile("sub/text.txt"), expected[static_cast<int>(taken)]);
            if (taken != Taken::no) {
                // Clears the name for the next round. Through a link left here, writeFile() would
                // write into moved.txt and not make a new file.
                EXPECT_EQ(readFile("moved.txt"), "old");
                ::unlink("sub/text.txt");
            }
        }
    }
}

TEST_F(PosixPlatformTest, ListsADirectorysEntriesWithTheirKinds) {
    ASSERT_EQ(::mkdir("folder", 0755), 0);
    writeFile("file", "");
    ASSERT_EQ(::symlink("file", "link"), 0);
    ASSERT_EQ(::mkfifo("fifo", 0644), 0);
    std::vector<DirectoryEntry> entries;
    Directory here;
    ASSERT_EQ(files.openDirectory(".", here), 0u);
    ASSERT_EQ(files.listDirectory(here, entries), 0u);
    files.close(here.handle);
    std::map<std::string, FileKind> kinds;
    for (const DirectoryEntry& entry : entries) {
        kinds[entry.name] = entry.kind;
    }
    const std::map<std::string, FileKind> expected = {{"fifo", FileKind::other},
                                                      {"file", FileKind::regular},
                                                      {"folder", FileKind::directory},
                                                      {"link", FileKind::symbolicLink}};
    // The whole maps are compared, so an entry too many, such as "." or "..", fails as well. The
    // link has its own kind, not that of the file it points to.
    EXPECT_EQ(kinds, expected);
    for (const auto& [name, kind] : expected) {
        FileKind found = FileKind::other;
        EXPECT_EQ(files.kindOf(name, found), 0u);
        EXPECT_EQ(found, kind) << name;
    }
    EXPECT_EQ(files.openDirectory("file", here), static_cast<SystemError>(ENOTDIR));
}

// A plain POSIX rename() silently replaces an existing file. This one must fail with EEXIST and
// leave both files as they were.
TEST_F(PosixPlatformTest, RenameMovesIntoAnotherDirectoryButReplacesNothing) {
    ASSERT_EQ(::mkdir("sub", 0755), 0);
    writeFile("a", "A");
    writeFile("b", "B");
    EXPECT_EQ(files.rename("a", "sub/a"), 0u);
    EXPECT_EQ(readFile("sub/a"), "A");
    EXPECT_EQ(files.rename("sub/a", "b"), static_cast<SystemError>(EEXIST));
    EXPECT_EQ(readFile("b"), "B");
    EXPECT_EQ(readFile("sub/a"), "A");
}

}  // namespace
}  // namespace retrotext
