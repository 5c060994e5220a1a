// The four programs run end to end on what only POSIX systems have: FIFOs,
// sockets, devices, signals, file-size limits, owners and modes, links.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/posix_modes.h"
#include "support/system_numbers.h"
#include "support/temp_dir.h"
#include "support/block_conversion.h"
#include "tools/tools.h"

namespace retrotext::endtoend {
namespace {

namespace fs = std::filesystem;
using testing::ChildResult;
using testing::readFile;
using testing::writeFile;

// A file that cannot be opened is reported by a message with status 0, unlike a failure stop,
// whose status is the error number. No temporary file may appear, since the refusal has to come
// before any output is made.
TEST(OpenFailure, OfFifosSocketsAndDevicesNamesTheFileAndTouchesNothing) {
    testing::TempDir dir;
    ASSERT_EQ(::mkfifo("fifo", 0644), 0);
    const int unixSocket = testing::bindSocket("socket");
    for (const char* name : {"fifo", "socket", "/dev/null", "/dev/zero"}) {
        const ChildResult result = run(recpad, {name});
        EXPECT_EQ(result.output, std::string("Error opening file ") + name + "\r\n");
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_FALSE(fs::exists("CPMTEMP.$$$"));
    }
    ::close(unixSocket);
}

// The conversion at the top is also the setup for the links: it leaves the original in before.ux,
// which to-backup then points to. The refusal must go by the file a link leads to, since neither
// link's own name is a reserved one.
TEST(Names, HighBytesBelongToTheNameAndSymbolicLinksToOwnFilesAreRefused) {
    testing::TempDir dir;
    writeFile("\xE9t\xE9.txt", "x\n");
    EXPECT_EQ(run(cradd, {"\xE9t\xE9.txt"}).exitStatus, 0);
    EXPECT_EQ(readFile("\xE9t\xE9.txt"), "x\r\n");
    writeFile("UXTEMP.$$$", "temp\r\n");
    fs::create_symlink("UXTEMP.$$$", "to-temp");
    fs::create_symlink("before.ux", "to-backup");
    for (const char* name : {"to-temp", "to-backup"}) {
        expectRefused(crstrip, name);
    }
    EXPECT_EQ(readFile("UXTEMP.$$$"), "temp\r\n");
    EXPECT_EQ(readFile("before.ux"), "x\n");
}

// The temporary name must not be followed as a link, or the converted text would overwrite the
// file it points to. The status repeats the error number in the message.
TEST(FailureStop, WhenALinkIsPlantedAtTheTemporaryName) {
    testing::TempDir dir;
    writeFile("elsewhere", "not yours");
    fs::create_symlink("elsewhere", "UXTEMP.$$$");
    writeFile("in.txt", "text\n");
    const ChildResult result = run(cradd, {"in.txt"});
    EXPECT_EQ(result.output, "Runtime error 040 at 0000:0112.\r\n");  // ELOOP
    EXPECT_EQ(result.exitStatus, 40);
    EXPECT_EQ(readFile("elsewhere"), "not yours");
    EXPECT_EQ(readFile("in.txt"), "text\n");
}

// Whatever stands at the temporary name, the text goes only into a file that
// the run made itself: nobody else holds it open or reaches it by another
// name. Only a leftover of an earlier run is cleared away.
TEST(TemporaryFile, IsNeverOneThatWasThereBefore) {
    // One thing standing at the temporary name before the run. The plant function works on
    // relative names, so it may run only once the case's scratch directory is current; cleared
    // tells whether the run is expected to remove the thing and go on.
    struct Planted {
        const char* name;
        void (*plant)();
        bool cleared;
    };
    const Planted cases[] = {
        {"a hard link to another file", [] { fs::create_hard_link("precious.txt", "UXTEMP.$$$"); },
         false},
        {"another user's file",
         [] {
             writeFile("UXTEMP.$$$", "not yours");
             ASSERT_EQ(::chown("UXTEMP.$$$", 65534, 65534), 0);
         },
         false},
        {"a leftover of an earlier run", [] { writeFile("UXTEMP.$$$", "half a text"); }, true},
    };
    for (const Planted& planted : cases) {
        // Giving a file to another user takes privileges, so without them this case is left out
        // and the others still run.
        if (std::string(planted.name) == "another user's file" && !testing::mayGiveFilesAway()) {
            continue;  // no other user to be
        }
        SCOPED_TRACE(planted.name);
        testing::TempDir dir;
        // Written before planting, because a hard link needs an existing file to point to.
        writeFile("precious.txt", "keep me\n");
        writeFile("in.txt", "text\n");
        planted.plant();
        // Read through the planted name: for the hard link this is the text of precious.txt, for
        // the others their own text.
        const std::string before = readFile("UXTEMP.$$$");
        const ChildResult result = run(cradd, {"in.txt"});
        if (planted.cleared) {
            EXPECT_EQ(result.exitStatus, 0);
            EXPECT_EQ(readFile("in.txt"), "text\r\n");
            EXPECT_FALSE(fs::exists("UXTEMP.$$$"));
        } else {
            EXPECT_EQ(result.output, failureLine(testing::nameTaken, "0112"));
            EXPECT_EQ(result.exitStatus, testing::nameTaken);
            EXPECT_EQ(readFile("in.txt"), "text\n");
            EXPECT_EQ(readFile("UXTEMP.$$$"), before);
        }
        // Checked in every case: writing through the hard link would have changed this file too.
        EXPECT_EQ(readFile("precious.txt"), "keep me\n");
    }
}

// A file that only its owner could read: the part of its text left behind by
// a failure stop is no more open to others, and an earlier run's leftover is
// no reason to refuse the next run.
TEST(TemporaryFile, IsNoMoreOpenThanThePrivateInputAndLeftoversAreCleared) {
    testing::TempDir dir;
    const std::string text(5000, 'a');
    writeFile("secret.txt", text);
    ASSERT_EQ(::chmod("secret.txt", 0600), 0);
    if (testing::mayGiveFilesAway()) {
        ASSERT_EQ(::chown("secret.txt", 1234, 4321), 0);
    }
    // The text has no CR, so the output would be 5000 bytes as well and runs into the limit of
    // 1000. The stop leaves the partial temporary file behind, which is what the next checks look
    // at.
    const ChildResult stopped =
        testing::runProgram(pathOf(crstrip), {"secret.txt"}, {.fileSizeLimit = 1000});
    ASSERT_EQ(stopped.exitStatus, 101);
    struct stat left {};
    ASSERT_EQ(::stat("UXTEMP.$$$", &left), 0);
    // 077 picks the bits of group and others; with an input of mode 0600 none of them may be set.
    EXPECT_EQ(left.st_mode & 077, 0u);
    if (testing::mayGiveFilesAway()) {
        EXPECT_EQ(left.st_uid, 1234u);
        EXPECT_EQ(left.st_gid, 4321u);
    }
    // Without the limit the same command succeeds, although the leftover still stands at the
    // temporary name when it starts.
    EXPECT_EQ(run(crstrip, {"secret.txt"}).exitStatus, 0);
    EXPECT_FALSE(fs::exists("UXTEMP.$$$"));
}

// With descriptors 0 and 1 closed, the lock and the input would take them
// and the failure stop's line would land in the input.
TEST(ClosedStandardStreams, NeverLetTheMessagesIntoAFile) {
    for (const char* closing : {">&-", "<&- >&-", "<&- >&- 2>&-"}) {
        SCOPED_TRACE(closing);
        testing::TempDir dir;
        // A directory at the temporary name forces a failure stop, so that there is a message that
        // could go astray.
        fs::create_directory("UXTEMP.$$$");
        writeFile("in.txt", "text\n");
        // The shell takes the argument after the script as $0, here the tool's path. With exec the
        // tool replaces the shell, keeps the closed descriptors and gives its own exit status.
        const ChildResult result = testing::runProgram(
            "/bin/sh", {"-c", std::string("exec \"$0\" in.txt ") + closing, pathOf(cradd)});
        EXPECT_EQ(result.exitStatus, testing::directoryInTheWay);
        EXPECT_EQ(readFile("in.txt"), "text\n");
    }
}

// A file-size limit makes the write fail partway, as a full disk would. The input must still hold
// its whole text, so it may not be replaced before all output is written.
TEST(FailureStop, WhenTheDiskIsFull) {
    testing::TempDir dir;
    const std::string text(5000, 'a');
    writeFile("in.txt", text);
    const ChildResult result =
        testing::runProgram(pathOf(crstrip), {"in.txt"}, {.fileSizeLimit = 1000});
    EXPECT_EQ(result.output, "Runtime error 101 at 0000:019F.\r\n");
    EXPECT_EQ(result.exitStatus, 101);
    EXPECT_EQ(readFile("in.txt"), text);
}

// Breaks in while the tool is blocked in a write to a full pipe. The name matches no file, so the
// tool answers with a message of 19 + 100,000 + 2 = 100,021 bytes, more than a pipe holds by
// default on Linux (65,536). Nothing is read from the pipe until the signal is sent, which keeps
// the tool waiting in the middle of its message.
TEST(KeyboardBreak, EndsWithStatus255AfterWritingOutStandardOutput) {
    testing::TempDir dir;
    const std::string name(100'000, 'n');
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const int capacity = ::fcntl(ends[0], F_GETPIPE_SZ);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(ends[1], STDOUT_FILENO);
        ::close(ends[0]);
        const std::string program = pathOf(recpad);
        ::execl(program.c_str(), program.c_str(), name.c_str(), nullptr);
        ::_exit(127);
    }
    ::close(ends[1]);
    int queued = 0;
    // Polls once a millisecond, 10,000 times at most, until the unread bytes equal the pipe's
    // capacity. Only then is the tool known to have output under way.
    for (int waited = 0; queued < capacity && waited < 10'000; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ::ioctl(ends[0], FIONREAD, &queued);
    }
    ASSERT_EQ(queued, capacity) << "the tool never filled the pipe";
    ::kill(child, SIGINT);
    std::string output;
    char chunk[4096];
    // Reading makes room for the blocked write to go on. The loop ends when the child is gone,
    // which works only because the parent has closed its own writing end.
    for (ssize_t n; (n = ::read(ends[0], chunk, sizeof chunk)) > 0;) {
        output.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The tool must end by its own exit; death by SIGINT itself would not count as exited.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255);
    const std::string whole = "Error opening file " + name + "\r\n";
    EXPECT_GT(output.size(), static_cast<std::size_t>(capacity));  // the piece under way too
    // Together with the check above, this shows that the message was cut by the break: more than
    // one pipeful came out, but not all of it, and what came is an unbroken beginning.
    EXPECT_LT(output.size(), whole.size());
    EXPECT_EQ(output, whole.substr(0, output.size()));
}

// Both tools use the same temporary and backup names in the current directory, so runs that
// overlapped would spoil each other's files. Even numbers are LF texts for cradd, odd ones CR LF
// texts for crstrip: file 3 goes from "file 3\r\nline\r\n" to "file 3\nline\n". The number in each
// text shows up a result that landed under the wrong name.
TEST(ParallelRuns, InOneDirectoryTakeTurns) {
    testing::TempDir dir;
    std::string jobs;
    std::map<std::string, std::string> expected;
    std::set<std::string> originals;
    for (int i = 0; i < 400; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        const bool unix = i % 2 == 0;
        const std::string text = "file " + std::to_string(i) + (unix ? "\nline\n" : "\r\nline\r\n");
        writeFile(name, text);
        originals.insert(text);
        const testing::Tool tool = unix ? &cradd : &crstrip;
        expected[name] = testing::convert(tool, text);
        jobs += pathOf(unix ? cradd : crstrip) + " " + name + "\n";
    }
    writeFile("jobs", jobs);
    // xargs starts one command per line, up to 16 at a time; env runs the first word of the line
    // as the program. xargs itself exits with a nonzero status if one of the commands fails.
    const ChildResult result =
        testing::runProgram("/bin/sh", {"-c", "xargs -P 16 -L 1 env < jobs"});
    EXPECT_EQ(result.exitStatus, 0);
    for (const auto& [name, converted] : expected) {
        EXPECT_EQ(readFile(name), converted) << name;
    }
    EXPECT_FALSE(fs::exists("UXTEMP.$$$"));
    // Which run came last is open, so the backup may be any of the originals, but it must be a
    // whole one.
    EXPECT_TRUE(originals.count(readFile("before.ux")));
}

TEST(Names, AreUsedWholeHoweverLong) {
    testing::TempDir dir;
    const std::string name(200, 'L');
    writeFile(name, "x\r\n");
    // A decoy under the first 79 bytes of the name: a tool that cut the name there would convert
    // this file instead.
    writeFile(name.substr(0, 79), "not this one\r\n");
    EXPECT_EQ(run(crstrip, {name}).exitStatus, 0);
    EXPECT_EQ(readFile(name), "x\n");
    EXPECT_EQ(readFile(name.substr(0, 79)), "not this one\r\n");
}

// The temporary file is made in the current directory, and a rename cannot move it to another file
// system. The conversion therefore gets as far as a complete temporary file and stops when that is
// to take the input's place.
TEST(Names, InputOnAnotherFileSystemStopsAndStaysAsItIsAlsoThroughALink) {
    testing::TempDir dir;
    struct stat here {};
    struct stat shm {};
    // Different device numbers mean different file systems; with equal ones the rename would
    // succeed and there would be nothing to test.
    if (::stat(".", &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev) {
        GTEST_SKIP() << "no /dev/shm on another file system";
    }
    const std::string input = "/dev/shm/retrotext-" + std::to_string(::getpid()) + ".txt";
    fs::create_symlink(input, "link.txt");
    for (const std::string& name : {input, std::string("link.txt")}) {
        SCOPED_TRACE(name);
        writeFile(input, "a\r\n");
        const ChildResult result = run(crstrip, {name});
        // Read and removed before the checks, since the scratch directory's cleanup does not reach
        // /dev/shm.
        const std::string kept = readFile(input);
        fs::remove(input);
        EXPECT_EQ(result.output, "Runtime error 018 at 0000:01DE.\r\n");  // EXDEV
        EXPECT_EQ(result.exitStatus, 18);
        EXPECT_EQ(kept, "a\r\n");
        EXPECT_EQ(readFile("UXTEMP.$$$"), "a\n");
    }
    // Looks at the link itself, so it holds although the file it points to has been removed.
    EXPECT_TRUE(fs::is_symlink("link.txt"));
}

// As sed -i --follow-symlinks does: the link stays a link to the converted
// file, and the backup holds the original as a file of its own.
TEST(Names, ASymbolicLinkConvertsTheFileWhereItLies) {
    testing::TempDir dir;
    fs::create_directory("sub");
    writeFile("sub/real.txt", "a\r\nb\r\n");
    fs::create_symlink("sub/real.txt", "link.txt");
    const ChildResult result = run(crstrip, {"link.txt"});
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.exitStatus, 0);
    ASSERT_TRUE(fs::is_symlink("link.txt"));
    EXPECT_EQ(fs::read_symlink("link.txt"), "sub/real.txt");
    EXPECT_EQ(readFile("sub/real.txt"), "a\nb\n");
    // symlink_status does not follow links, so a backup that was itself a link would fail here.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("before.ux")));
    EXPECT_EQ(readFile("before.ux"), "a\r\nb\r\n");
    EXPECT_FALSE(fs::exists("sub/UXTEMP.$$$"));
    // The backup is no link to the file now under the name.
    const ChildResult again = run(crstrip, {"sub/real.txt"});
    EXPECT_EQ(again.output, "");
    EXPECT_EQ(again.exitStatus, 0);
}

TEST(Names, ControlBytesSeparateAndHighBytesBelongToTheName) {
    testing::TempDir dir;
    writeFile("a", "a\n");
    // The literal is split because "\x01b" would be read as the single byte 1Bh.
    writeFile(
        "a\x01"
        "b",
        "a-b\n");
    writeFile("\x80\xFF", "high\n");
    EXPECT_EQ(run(cradd, {"a\x01"
                          "b"})
                  .exitStatus,
              0);  // names "a"
    EXPECT_EQ(run(cradd, {"\x80\xFF"}).exitStatus, 0);
    EXPECT_EQ(readFile("a"), "a\r\n");
    // The file whose name really contains the control byte stays as it was, because the argument
    // ended at that byte.
    EXPECT_EQ(readFile("a\x01"
                       "b"),
              "a-b\n");
    EXPECT_EQ(readFile("\x80\xFF"), "high\r\n");
}

// Linux limits a single name to 255 bytes on common file systems and a path to 4096. So 4000 bytes
// fail as one name but can be opened as a path of shorter names.
TEST(Names, Of4000BytesOpenIfTheSystemTakesThem) {
    testing::TempDir dir;
    const std::string tooLong(4000, 'n');  // one name of 4000 bytes
    const ChildResult refused = run(crstrip, {tooLong});
    EXPECT_EQ(refused.output, "Error opening file " + tooLong + "\r\n");
    EXPECT_EQ(refused.exitStatus, 0);
    std::string path;  // a path of 4000 bytes, in names of 199 and a separator
    // Each round adds 200 bytes and the loop stops at 3800, after 19 directories. The file name
    // then fills the remaining 200 bytes, which is still within the limit for one name.
    while (path.size() + 200 < 4000) {
        path += std::string(199, 'd');
        fs::create_directory(path);
        path += '/';
    }
    path += std::string(4000 - path.size(), 'f');
    writeFile(path, "deep\r\n");
    EXPECT_EQ(run(crstrip, {path}).exitStatus, 0);
    EXPECT_EQ(readFile(path), "deep\n");
    EXPECT_EQ(readFile("before.ux"), "deep\r\n");
}

TEST(Attributes, ConvertedFileKeepsPermissionBitsAndOwner) {
    testing::TempDir dir;
    writeFile("script.sh", "echo hi\r\n");
    // Set before the run and compared after it, because the converted text comes in a new file
    // that has a mode and owner of its own until they are copied.
    testing::giveUnusualModeAndOwner("script.sh");
    EXPECT_EQ(run(crstrip, {"script.sh"}).exitStatus, 0);
    testing::expectUnusualModeAndOwner("script.sh");
}

// The ACL and extended attributes, by the kernel's names for them.
std::string attribute(const char* file, const char* name) {
    char value[4096];
    const ssize_t size = ::getxattr(file, name, value, sizeof value);
    return size < 0 ? "(none)" : std::string(value, static_cast<std::size_t>(size));
}

// False if setfacl fails and also if it is not installed, as the shell then returns a nonzero
// status; callers skip their test in both cases. The arguments go to the shell unquoted, so one
// string can hold several.
bool setfacl(const std::string& arguments) {
    return testing::runProgram("/bin/sh", {"-c", "setfacl " + arguments + " 2>/dev/null"})
               .exitStatus == 0;
}

constexpr const char* accessAcl = "system.posix_acl_access";

// With an ACL, the group bits are only its mask: the bits alone would open the
// file to the owning group and close it to the users that the ACL names.
TEST(Attributes, AclAndExtendedAttributesCarryOver) {
    testing::TempDir dir;
    writeFile("shared.txt", "a\r\n");
    // From 0600, the entry for user 65534 raises the mask to rw, so the mode reads 0660 although
    // the owning group itself has no access. Copying only the mode would give the group that
    // access.
    ASSERT_EQ(::chmod("shared.txt", 0600), 0);
    if (!setfacl("-m u:65534:rw shared.txt")) {
        GTEST_SKIP() << "no ACLs on this file system (or no setfacl: Debian's acl)";
    }
    // Not every file system takes user attributes, so this one is checked later only if it could
    // be set here.
    const bool userAttributes = ::setxattr("shared.txt", "user.origin", "disk 3", 6, 0) == 0;
    const std::string acl = attribute("shared.txt", accessAcl);
    struct stat before {};
    ASSERT_EQ(::stat("shared.txt", &before), 0);

    ASSERT_EQ(run(crstrip, {"shared.txt"}).exitStatus, 0);

    EXPECT_EQ(readFile("shared.txt"), "a\n");
    EXPECT_EQ(attribute("shared.txt", accessAcl), acl);
    struct stat after {};
    ASSERT_EQ(::stat("shared.txt", &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    if (userAttributes) {
        EXPECT_EQ(attribute("shared.txt", "user.origin"), "disk 3");
    }
}

// A new file in a directory with a default ACL gets that ACL; the converted
// file of an input without one must not.
TEST(Attributes, ADirectorysDefaultAclNeverOpensAFileThatHadNone) {
    testing::TempDir dir;
    writeFile("private.txt", "a\r\n");
    ASSERT_EQ(::chmod("private.txt", 0640), 0);
    // Set after private.txt was written, so the input has no ACL of its own, while a file created
    // here from now on inherits one.
    if (!setfacl("-d -m u:65534:rw .")) {
        GTEST_SKIP() << "no ACLs on this file system (or no setfacl: Debian's acl)";
    }
    ASSERT_EQ(run(crstrip, {"private.txt"}).exitStatus, 0);
    EXPECT_EQ(attribute("private.txt", accessAcl), "(none)");
    struct stat after {};
    ASSERT_EQ(::stat("private.txt", &after), 0);
    // 07777 drops the file type and keeps the permission bits, which must be the input's 0640 and
    // not what the inherited ACL would make of them.
    EXPECT_EQ(after.st_mode & 07777, 0640u);
}

}  // namespace
}  // namespace retrotext::endtoend
