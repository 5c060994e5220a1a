// retrotext run end to end on what only POSIX systems have: FIFOs, file-size
// limits, inodes and times, modes, owners and ACLs, symbolic and hard links,
// closed descriptors and terminals.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "retrotext/retrotext.h"
#include "support/posix_modes.h"
#include "support/temp_dir.h"

namespace retrotext::endtoend {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;
using namespace std::string_literals;

struct stat statusOf(const char* name) {
    struct stat status {};
    EXPECT_EQ(::lstat(name, &status), 0) << name;
    return status;
}

// A file that cannot be converted, or is skipped, is one message in its
// turn: the others are converted all the same.
TEST(ManyFiles, SomeFailingGiveOneMessageEachInTheirOrderAndTheOthersAreConverted) {
    using namespace std::string_literals;
    testing::TempDir dir;
    writeFile("first.txt", "1\n");
    fs::create_directory("folder");
    ASSERT_EQ(::mkfifo("fifo", 0644), 0);
    writeFile("image", "GIF89a\0\n"s);
    const std::string big(5000, '\n');
    writeFile("big.txt", big);  // twice as long as dos text: past the limit
    writeFile("last.txt", "2\n");
    const ChildResult result = testing::runProgram(
        retrotextPath(),
        {"--to=dos", "first.txt", "folder", "fifo", "image", "big.txt", "missing", "last.txt"},
        {.fileSizeLimit = 8192});
    EXPECT_EQ(result.errors,
              message("folder", "is a directory (--recursive converts the files under it)") +
                  message("fifo", "not a regular file") + binarySkipped("image", "GIF image") +
                  message("big.txt", "File too large") +
                  message("missing", "No such file or directory"));
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(readFile("first.txt"), "1\r\n");
    EXPECT_EQ(readFile("last.txt"), "2\r\n");
    EXPECT_EQ(readFile("big.txt"), big);
    EXPECT_EQ(namesHere(), (std::set<std::string>{"first.txt", "folder", "fifo", "image", "big.txt",
                                                  "last.txt"}));
}

// A filter is told the format by the first block of its input, all of it,
// however the writer's pieces come: the same bytes make the same result. A
// binary input passes as it is, and the status says it was not converted.
TEST(Filter, ReadsTheWholeFirstBlockHoweverThePiecesCome) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string text;
        std::string converted;  // to unix
        std::string errors;
        int status;
    };
    const Case cases[] = {
        {"CpmTextBeginningWithALf", "one\ntwo\r\n\x1Ajunk", "one\ntwo\n", "", 0},
        {"BinaryBeginningWithText", "GIF\0\n"s, "GIF\0\n"s,
         binaryNotConverted("standard input", "NUL at byte 4"), 1},
        {"PngWhoseSignatureComesInPieces", "\x89PNG\r\n\x1A\nIHDR"s, "\x89PNG\r\n\x1A\nIHDR"s,
         binaryNotConverted("standard input", "PNG image"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        const ChildResult whole = filter({"--to=unix"}, c.text);
        const ChildResult inPieces =
            runRetrotext({"--to=unix"}, {.input = c.text, .inputPauses = {1, 4}});
        for (const ChildResult* result : {&whole, &inPieces}) {
            EXPECT_EQ(result->output, c.converted);
            EXPECT_EQ(result->errors, c.errors);
            EXPECT_EQ(result->exitStatus, c.status);
        }
    }
}

// A stream is read to its end whatever its conversion needs of it (after
// the end mark that ends its text, or where it is skipped), so that the
// program writing it is never killed by a closed pipe.
TEST(Filter, ReadsAStreamToItsEndSoThatItsWriterIsNeverKilled) {
    testing::TempDir dir;
    const std::string tail(1024 * 1024, 'x');
    const struct {
        const char* name;
        std::string text;
        const char* arguments;
    } cases[] = {
        {"EndMarkToStandardOutput", "a\r\n\x1A" + tail, "--to=unix"},
        {"EndMarkIntoAnOutput", "a\r\n\x1A" + tail, "--to=unix -o out"},
        {"BinaryToStandardOutput", "GIF89a\0"s + tail, "--to=unix"},
        {"BinaryIntoAnOutput", "GIF89a\0"s + tail, "--to=unix -o out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("input", c.text);
        const ChildResult result = testing::runProgram(
            "/bin/sh", {"-c",
                        std::string("{ cat input; echo \"cat: $?\" >&2; } | \"$0\" ") +
                            c.arguments + " >/dev/null 2>/dev/null",
                        retrotextPath()});
        EXPECT_EQ(result.errors, "cat: 0\n");
    }
}

// Standard output that is closed or full loses what a filter or --check is
// for: that is said, and the run ends with 1.
TEST(StandardOutput, ThatCannotBeWrittenIsSaidAndEndsWith1) {
    testing::TempDir dir;
    writeFile("text", "a\n");
    const struct {
        const char* redirection;
        const char* reason;
    } outputs[] = {{">&-", "Bad file descriptor"}, {">/dev/full", "No space left on device"}};
    for (const auto& output : outputs) {
        for (const char* arguments : {"--to=dos", "--to=dos -o -", "--check text", "--help"}) {
            SCOPED_TRACE(std::string(arguments) + " " + output.redirection);
            const ChildResult result = testing::runProgram(
                "/bin/sh",
                {"-c", std::string("exec \"$0\" ") + arguments + " " + output.redirection,
                 retrotextPath()},
                {.input = "a\nb\n"});
            EXPECT_EQ(result.errors, message("standard output", output.reason));
            EXPECT_EQ(result.exitStatus, 1);
        }
    }
    EXPECT_EQ(readFile("text"), "a\n");
}

// Files in the target format already are read and nothing else: not
// replaced, not touched, and given no backup.
TEST(InPlace, FilesInTheirFormatAlreadyAreLeftUntouched) {
    const struct {
        const char* to;
        std::string text;
    } cases[] = {
        {"unix", "a\nb\rc\n"},  // detected unix keeps its bare CR
        {"dos", "a\r\nb\r\n"},
        {"cpm", "a\r\n" + testing::endMarks(125)},
    };
    testing::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        writeFile("text", c.text);
        const timespec longAgo[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, "text", longAgo, 0), 0);
        struct stat before {};
        ASSERT_EQ(::stat("text", &before), 0);
        const ChildResult result = runRetrotext({"-b", "-v", std::string("--to=") + c.to, "text"});
        EXPECT_EQ(result.errors, message("text", std::string("already ") + c.to));
        EXPECT_EQ(result.exitStatus, 0);
        struct stat after {};
        ASSERT_EQ(::stat("text", &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
        EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
        EXPECT_EQ(namesHere(), std::set<std::string>{"text"});
    }
}

// In the order of the names, byte by byte, at every level; symbolic links
// and what a killed run left are passed over without a word, FIFOs with a
// note.
TEST(Recursive, WalksTheTreeInNameOrderPassingOverLinksFifosLeftoversAndRepositories) {
    testing::TempDir dir;
    fs::create_directories("tree/sub/deeper");
    writeFile("outside.txt", "outside\r\n");
    writeFile("tree/b.txt", "b\r\n");
    writeFile("tree/B.txt", "B\r\n");
    writeFile("tree/a", "a\r\n");
    writeFile("tree/sub/deeper/d.txt", "d\r\n");
    writeFile("tree/sub/c.txt", "c\r\n");
    writeFile("tree/zz", "z\0\r\n"s);
    writeFile("tree/.b.txt.retrotext-Ab12Cd", "left\r\n");
    fs::create_directory("tree/.git");
    writeFile("tree/.git/HEAD", "ref: refs/heads/main\n");
    fs::create_symlink("../outside.txt", "tree/link.txt");
    fs::create_directory_symlink("..", "tree/up");
    ASSERT_EQ(::mkfifo("tree/fifo", 0644), 0);
    const ChildResult result = runRetrotext({"-v", "-r", "--to=unix", "tree/"});
    const auto converted = [](const std::string& name) {
        return message(name, "dos -> unix: 1 CR LF to LF");
    };
    EXPECT_EQ(result.errors, message("tree/.git",
                                     "repository metadata, passed over (name it to "
                                     "convert what it holds)") +
                                 converted("tree/B.txt") + converted("tree/a") +
                                 converted("tree/b.txt") +
                                 message("tree/fifo", "not a regular file; passed over") +
                                 converted("tree/sub/c.txt") + converted("tree/sub/deeper/d.txt") +
                                 binarySkipped("tree/zz", "NUL at byte 2") +
                                 summary("5 converted, 0 already unix, 1 binary skipped, 2 passed "
                                         "over, 0 failed"));
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(readFile("tree/sub/deeper/d.txt"), "d\n");
    EXPECT_EQ(readFile("outside.txt"), "outside\r\n");
    EXPECT_TRUE(fs::is_symlink("tree/link.txt"));
    EXPECT_EQ(readFile("tree/.b.txt.retrotext-Ab12Cd"), "left\r\n");
    EXPECT_EQ(readFile("tree/.git/HEAD"), "ref: refs/heads/main\n");
    EXPECT_EQ(runRetrotext({"-r", "--to=dos", "tree/"}).errors,
              binarySkipped("tree/zz", "NUL at byte 2"));
}

// The files that the globs leave out, and the folders not walked, are
// passed over with a note under -v, without a word otherwise, and stay as
// they were.
TEST(Recursive, PassesOverWhatTheGlobsLeaveOutWithANoteUnderVerbose) {
    testing::TempDir dir;
    fs::create_directories("tree/old");
    for (const char* file : {"tree/GAME.PAS", "tree/notes.txt", "tree/old/OLD.PAS"}) {
        writeFile(file, "text\r\n");
    }
    std::vector<std::string> selecting{"--to=unix", "-r", "--include=*.PAS", "--exclude-dir=old",
                                       "tree"};
    const ChildResult quiet = runRetrotext(selecting);
    EXPECT_EQ(quiet.errors, "");
    EXPECT_EQ(quiet.exitStatus, 0);
    EXPECT_EQ(readFile("tree/GAME.PAS"), "text\n");
    EXPECT_EQ(readFile("tree/notes.txt"), "text\r\n");
    EXPECT_EQ(readFile("tree/old/OLD.PAS"), "text\r\n");
    writeFile("tree/GAME.PAS", "text\r\n");
    selecting.push_back("-v");
    const ChildResult verbose = runRetrotext(selecting);
    EXPECT_EQ(verbose.errors,
              message("tree/GAME.PAS", "dos -> unix: 1 CR LF to LF") +
                  message("tree/notes.txt", "matched by no --include, passed over") +
                  message("tree/old", "matched by --exclude-dir=old, passed over") +
                  summary("1 converted, 0 already unix, 2 passed over, 0 failed"));
    EXPECT_EQ(verbose.exitStatus, 0);
}

// A name holding a newline, found under a directory, is one quoted line in
// --verbose's notes and in --check; a byte from 80h up is quoted only where
// the locale's character set makes no character of it, and a name of
// printable characters stays as it is.
TEST(Recursive, NamesThatCouldForgeALineAreQuotedInNotesAndCheckLines) {
    testing::TempDir dir;
    fs::create_directory("tree");
    const struct {
        const char* locale;
        std::string cafe;  // tree/café as shown
    } locales[] = {{"C.UTF-8", "tree/caf\xC3\xA9"}, {"C", "'tree/caf'$'\\303\\251'"}};
    const std::string forged = "'tree/x'$'\\n''ok.txt'";
    const auto checked = [](const std::string& name) {
        return name +
               ": dos, 1 CR LF line end, no tabs, no end mark, 3 bytes, not whole 128-byte "
               "records\n";
    };
    const auto converted = [](const std::string& name) {
        return message(name, "dos -> unix: 1 CR LF to LF");
    };
    for (const auto& l : locales) {
        SCOPED_TRACE(l.locale);
        for (const char* name : {"tree/caf\xC3\xA9", "tree/it's plain", "tree/x\nok.txt"}) {
            writeFile(name, "a\r\n");
        }
        const auto inLocale = [&](std::vector<std::string> arguments) {
            arguments.insert(arguments.begin(),
                             {std::string("LC_ALL=") + l.locale, retrotextPath()});
            return testing::runProgram("/usr/bin/env", arguments);
        };
        EXPECT_EQ(inLocale({"--check", "-r", "tree"}).output,
                  checked(l.cafe) + checked("tree/it's plain") + checked(forged));
        const ChildResult result = inLocale({"-r", "-v", "--to=unix", "tree"});
        EXPECT_EQ(result.errors, converted(l.cafe) + converted("tree/it's plain") +
                                     converted(forged) +
                                     summary("3 converted, 0 already unix, 0 failed"));
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(readFile("tree/x\nok.txt"), "a\n");
    }
}

// A file refused as another's backup names that other file quoted, as the
// message names the file.
TEST(InPlace, ABackupsRefusalQuotesTheNameOfTheFileItBacksUp) {
    testing::TempDir dir;
    writeFile("x\ny", "a\n");
    writeFile("x\ny~", "b\n");
    const ChildResult result = runRetrotext({"-b", "--to=dos", "x\ny", "x\ny~"});
    EXPECT_EQ(result.errors, message("'x'$'\\n''y~'",
                                     "the backup of 'x'$'\\n''y', which is "
                                     "converted too; left as it is"));
    EXPECT_EQ(result.exitStatus, 1);
}

// A symbolic link named converts its file where it lies and stays a link;
// the file's other hard links keep the original, as a new file takes the
// name; the backup is the original under the file's name and the suffix,
// replacing an older one.
TEST(InPlace, ConvertsALinksFileWhereItLiesAndKeepsBackupsBesideIt) {
    testing::TempDir dir;
    fs::create_directory("sub");
    writeFile("sub/real.txt", "one\r\n");
    fs::create_symlink("sub/real.txt", "link.txt");
    fs::create_hard_link("sub/real.txt", "other-name.txt");
    writeFile("sub/real.txt~", "an older backup");
    ASSERT_EQ(runRetrotext({"-b", "--to=unix", "link.txt"}).exitStatus, 0);
    ASSERT_TRUE(fs::is_symlink("link.txt"));
    EXPECT_EQ(fs::read_symlink("link.txt"), "sub/real.txt");
    EXPECT_EQ(readFile("sub/real.txt"), "one\n");
    EXPECT_EQ(readFile("other-name.txt"), "one\r\n");
    EXPECT_EQ(readFile("sub/real.txt~"), "one\r\n");

    writeFile("sub/real.txt", "two\n");
    ASSERT_EQ(runRetrotext({"-S", ".orig", "--to=dos", "sub/real.txt"}).exitStatus, 0);
    EXPECT_EQ(readFile("sub/real.txt"), "two\r\n");
    EXPECT_EQ(readFile("sub/real.txt.orig"), "two\n");
    EXPECT_EQ(readFile("sub/real.txt~"), "one\r\n");
    EXPECT_EQ(namesHere(), (std::set<std::string>{"sub", "link.txt", "other-name.txt"}));
}

TEST(InPlace, ConvertedFileKeepsItsModeAndOwnerAndAnOutputThoseOfTheFileItReplaces) {
    testing::TempDir dir;
    writeFile("script.sh", "echo hi\r\n");
    testing::giveUnusualModeAndOwner("script.sh");
    ASSERT_EQ(runRetrotext({"--to=unix", "script.sh"}).exitStatus, 0);
    EXPECT_EQ(readFile("script.sh"), "echo hi\n");
    testing::expectUnusualModeAndOwner("script.sh");
    // A new output is made as cp makes a copy: the run's own, with the
    // input's mode less the umask; one that replaces a file is like that
    // file.
    ASSERT_EQ(testing::runProgram(
                  "/bin/sh",
                  {"-c", "umask 027 && exec \"$0\" --to=dos -o new.sh script.sh", retrotextPath()})
                  .exitStatus,
              0);
    const struct stat made = statusOf("new.sh");
    EXPECT_EQ(made.st_mode & 07777, 0750u);
    EXPECT_EQ(made.st_uid, ::geteuid());
    EXPECT_EQ(made.st_gid, ::getegid());
    writeFile("old.txt", "old");
    ASSERT_EQ(::chmod("old.txt", 0604), 0);
    ASSERT_EQ(runRetrotext({"--to=dos", "-o", "old.txt", "script.sh"}).exitStatus, 0);
    EXPECT_EQ(readFile("old.txt"), "echo hi\r\n");
    EXPECT_EQ(statusOf("old.txt").st_mode & 07777, 0604u);
}

// An output that replaces a file, behind a symbolic link too, keeps that
// file's owner, group and mode, not the input's; where the run may not give
// them, the result is its own, open to it alone, and a message says so.
TEST(Output, ReplacingAFileKeepsItsOwnerGroupAndModeOrSaysItCouldNot) {
    if (!testing::mayGiveFilesAway()) {
        GTEST_SKIP() << "needs root, to give files to another user and run as one";
    }
    testing::TempDir dir;
    ASSERT_EQ(::chmod(".", 0755), 0);
    writeFile("input.txt", "a\n");
    ASSERT_EQ(::chown("input.txt", 65534, 65534), 0);
    fs::create_directory("userdir");
    ASSERT_EQ(::chown("userdir", 65534, 65534), 0);
    writeFile("rootfile", "old");
    ASSERT_EQ(::chmod("rootfile", 0640), 0);
    ASSERT_EQ(::symlink("../rootfile", "userdir/link.txt"), 0);
    ASSERT_EQ(::lchown("userdir/link.txt", 65534, 65534), 0);
    writeFile("userdir/roots.txt", "old");
    ASSERT_EQ(::chmod("userdir/roots.txt", 0644), 0);
    const std::string nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    const struct {
        const char* name;
        std::string runAs;
        const char* output;
        const char* replaced;  // the file that the output is written in place of
        uid_t owner;
        mode_t mode;
        std::string errors;
    } cases[] = {
        {"RootThroughAUsersLink", "", "userdir/link.txt", "rootfile", 0, 0640, ""},
        {"UserOverRootsFile", nobody, "userdir/roots.txt", "userdir/roots.txt", 65534, 0600,
         message("userdir/roots.txt", "its owner and group could not be kept: it is yours now")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildResult result = testing::runProgram(
            "/bin/sh",
            {"-c", c.runAs + "\"$0\" --to=dos -o " + c.output + " input.txt", retrotextPath()});
        EXPECT_EQ(result.errors, c.errors);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(readFile(c.replaced), "a\r\n");
        const struct stat replaced = statusOf(c.replaced);
        EXPECT_EQ(replaced.st_uid, c.owner);
        EXPECT_EQ(replaced.st_gid, c.owner);
        EXPECT_EQ(replaced.st_mode & 07777, c.mode);
    }
    EXPECT_TRUE(fs::is_symlink("userdir/link.txt"));
}

// Onto what is no regular file, an output is written as a stream, as a
// shell's `>` writes it, and stays what it was: the null device, a FIFO,
// /dev/stdout, the file that standard output is redirected to. /dev is a
// file system of the test's own, in a mount namespace of its own, which
// needs root, so that nothing can happen to the system's devices.
TEST(Output, OntoWhatIsNoRegularFileIsWrittenAsAStreamAndStaysWhatItWas) {
    if (::geteuid() != 0 ||
        testing::runProgram("/usr/bin/unshare", {"-m", "true"}).exitStatus != 0) {
        GTEST_SKIP() << "needs root, to mount a file system in a mount namespace";
    }
    testing::TempDir dir;
    writeFile("input.txt", "a\n");
    ASSERT_EQ(::mkfifo("fifo", 0644), 0);
    const int socket = testing::bindSocket("socket");
    const struct {
        const char* name;
        const char* run;    // "$R" is the program, writing input.txt to dos
        const char* check;  // what holds afterwards, echoed if so
        const char* output;
        const char* errors;
    } cases[] = {
        {"NullDevice", "$R -o /dev/null", "[ -c /dev/null ] && echo device", "device\n", ""},
        {"StandardOutputAPipe", "$R -o /dev/stdout", "[ -L /dev/stdout ] && echo link",
         "a\r\nlink\n", ""},
        {"StandardOutputAFile", "{ echo before; $R -o /dev/stdout; echo after; } > out", "cat out",
         "before\na\r\nafter\n", ""},
        {"Fifo", "timeout 10 cat fifo > got & $R -o fifo; wait", "[ -p fifo ] && cat got", "a\r\n",
         ""},
        {"Socket", "$R -o socket", "[ -S socket ] && echo socket", "socket\n",
         "retrotext: socket: No such device or address\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string script =
            "mount -t tmpfs tmpfs /dev && mknod /dev/null c 1 3 && chmod 666 /dev/null && "
            "ln -s /proc/self/fd/1 /dev/stdout || exit 99; R=\"$0 --to=dos input.txt\"; " +
            std::string(c.run) + "; status=$?; " + c.check + "; exit $status";
        const ChildResult result = testing::runProgram(
            "/usr/bin/unshare", {"-m", "/bin/sh", "-c", script, retrotextPath()});
        EXPECT_EQ(result.output, c.output);
        EXPECT_EQ(result.errors, c.errors);
        EXPECT_EQ(result.exitStatus, *c.errors == '\0' ? 0 : 1);
    }
    ::close(socket);
}

std::string accessAclOf(const char* file) {
    char value[4096];
    const ssize_t size = ::getxattr(file, "system.posix_acl_access", value, sizeof value);
    return size < 0 ? "(none)" : std::string(value, static_cast<std::size_t>(size));
}

TEST(InPlace, ConvertedFileKeepsItsAcl) {
    testing::TempDir dir;
    writeFile("shared.txt", "a\r\n");
    ASSERT_EQ(::chmod("shared.txt", 0600), 0);
    if (testing::runProgram("/bin/sh", {"-c", "setfacl -m u:65534:rw shared.txt 2>/dev/null"})
            .exitStatus != 0) {
        GTEST_SKIP() << "no ACLs on this file system (or no setfacl: Debian's acl)";
    }
    const std::string acl = accessAclOf("shared.txt");
    const mode_t mode = statusOf("shared.txt").st_mode;
    ASSERT_EQ(runRetrotext({"--to=unix", "shared.txt"}).exitStatus, 0);
    EXPECT_EQ(readFile("shared.txt"), "a\n");
    EXPECT_EQ(accessAclOf("shared.txt"), acl);
    EXPECT_EQ(statusOf("shared.txt").st_mode, mode);
}

// Whatever step fails, the file stays as it was, and no temporary file is
// left beside it.
TEST(InPlace, AFailureLeavesTheFileAsItWasAndNoTemporaryFile) {
    testing::TempDir dir;
    writeFile("text", "a\r\n");
    fs::create_directory("text~");  // where the backup would go
    const ChildResult backupInTheWay = runRetrotext({"-b", "--to=unix", "text"});
    EXPECT_EQ(backupInTheWay.errors, message("text~", "Is a directory"));
    EXPECT_EQ(backupInTheWay.exitStatus, 1);
    const std::string big(5000, '\n');
    writeFile("big", big);
    const ChildResult full =
        testing::runProgram(retrotextPath(), {"--to=cpm", "big"}, {.fileSizeLimit = 4096});
    EXPECT_EQ(full.errors, message("big", "File too large"));
    EXPECT_EQ(full.exitStatus, 1);
    EXPECT_EQ(readFile("text"), "a\r\n");
    EXPECT_EQ(readFile("big"), big);
    EXPECT_EQ(namesHere(), (std::set<std::string>{"text", "text~", "big"}));
}

// On a terminal, a run that takes more than half a second shows files done
// of files named and bytes done, written over with CR, and erased before
// each message and at the end; with standard error a pipe, never.
TEST(ProgressLine, ShowsOnATerminalForALongRunAndIsErasedBeforeMessagesAndAtTheEnd) {
    testing::TempDir dir;
    const std::vector<std::string> arguments{"-v", "-j1", "--to=dos", "a.txt", "-", "b.txt"};
    const auto writeFiles = [] {
        writeFile("a.txt", "a\n");
        writeFile("b.txt", "b\n");
    };
    // Standard input, which comes only after a second, holds the run up.
    ChildSetup setup{.input = "x\n", .inputDelay = std::chrono::milliseconds(1000)};
    const std::string widened = "unix -> dos: 1 LF to CR LF";
    const std::string ran = summary("3 converted, 0 already dos, 0 failed");
    const std::string messages = message("a.txt", widened) + message("standard input", widened) +
                                 message("b.txt", widened) + ran;
    writeFiles();
    const ChildResult piped = runRetrotext(arguments, setup);
    EXPECT_EQ(piped.errors, messages);
    EXPECT_EQ(piped.output, "x\r\n");

    setup.errorsOnTerminal = true;
    writeFiles();
    const ChildResult shown = runRetrotext(arguments, setup);
    EXPECT_EQ(shown.output, "x\r\n");
    EXPECT_EQ(shown.exitStatus, 0);
    // While standard input holds the run up, the line shows; between the
    // other messages it may, if a tick comes, but is erased before each.
    const auto shownAndErased = [](const std::string& line) {
        return "(\\rretrotext: " + line + " *)+\\r +\\r";
    };
    const std::string mayShow = "(" + shownAndErased("[0-9]+ of 3 files, [0-9]+ bytes?") + ")?";
    const std::regex withMessages(
        mayShow + message("a.txt", widened) + shownAndErased("1 of 3 files, 2 bytes") +
        message("standard input", widened) + mayShow + message("b.txt", widened) + mayShow + ran);
    EXPECT_TRUE(std::regex_match(shown.errors, withMessages)) << shown.errors;

    const ChildResult alone = runRetrotext({"--to=dos"}, setup);
    EXPECT_EQ(alone.output, "x\r\n");
    const std::regex erasedAtTheEnd("(\\rretrotext: 0 of 1 files, 0 bytes *)+\\r +\\r");
    EXPECT_TRUE(std::regex_match(alone.errors, erasedAtTheEnd)) << alone.errors;
}

// A person at a terminal sees how a run over many files went without -v;
// -q keeps it quiet.
TEST(Summary, EndsARunOnATerminalUnlessQuiet) {
    testing::TempDir dir;
    writeFile("a.txt", "a\n");
    writeFile("b.txt", "b\r\n");
    const ChildSetup onTerminal{.errorsOnTerminal = true};
    const ChildResult shown = runRetrotext({"--to=unix", "a.txt", "b.txt"}, onTerminal);
    EXPECT_TRUE(shown.errors.ends_with(summary("1 converted, 1 already unix, 0 failed")))
        << shown.errors;
    writeFile("b.txt", "b\r\n");
    EXPECT_EQ(runRetrotext({"-q", "--to=unix", "a.txt", "b.txt"}, onTerminal).errors, "");
}

// --progress on a terminal shows the bytes done of the named files' total
// and a percentage, in place. Reads slowed to a twentieth of a second each
// make the run take long enough for the line to show.
TEST(ProgressLine, ForcedShowsTheShareOfTheNamedFilesBytesDone) {
    using namespace std::chrono_literals;
    testing::TempDir dir;
    std::string text;
    while (text.size() < 4 * 1024 * 1024) {
        text += "a line of unix text\n";
    }
    text.resize(4 * 1024 * 1024);
    writeFile("big.txt", text);
    testing::TerminalSession session(
        testing::programInBuildTree("tests/scripted_retrotext"),
        {"--slow-reads", "50", "--", "--progress", "--to=dos", "big.txt"});
    const ChildResult ended = session.finish(60s);
    EXPECT_EQ(ended.exitStatus, 0);
    const std::regex shown(
        "\\rretrotext: 0 of 1 files, [0-9.]+ (bytes|KiB|MiB) of 4\\.0 MiB "
        "\\([0-9]+%\\)");
    EXPECT_TRUE(std::regex_search(ended.errors, shown)) << ended.errors;
    EXPECT_EQ(readFile("big.txt").size(), text.size() + text.size() / 20);
}

// At a terminal, what a person types is converted a line at a time, each
// line written out as soon as Enter is pressed, and one Ctrl-D ends it; no
// progress line is drawn over the typing, however long it takes.
TEST(TypedInput, EachLineComesBackConvertedAsItIsEnteredAndOneCtrlDEndsIt) {
    using namespace std::chrono_literals;
    struct Line {
        std::string typed;
        std::string converted;
    };
    struct Case {
        std::string format;
        std::vector<Line> lines;
        std::string afterTheEnd;
    };
    const Case cases[] = {
        {"dos", {{"one\n", "one\r\n"}, {"two\n", "two\r\n"}}, ""},
        {"unix", {{"one\n", "one\n"}, {"\n", "\n"}}, ""},
        {"cpm", {{"a\tb\n", "a b\r\n"}, {"c\n", "c\r\n"}}, std::string(120, '\x1A')},
    };
    for (const Case& typing : cases) {
        SCOPED_TRACE(typing.format);
        testing::TerminalSession session(retrotextPath(), {"--to=" + typing.format});
        for (const Line& line : typing.lines) {
            session.type(line.typed);
            EXPECT_EQ(session.readOutput(line.converted.size(), 10s), line.converted);
        }
        // Long enough for a progress line to be due.
        std::this_thread::sleep_for(600ms);
        session.type("\x04");
        const ChildResult ended = session.finish(10s);
        EXPECT_EQ(ended.output, typing.afterTheEnd);
        EXPECT_EQ(ended.exitStatus, 0);
        EXPECT_EQ(ended.errors.find("retrotext"), std::string::npos) << ended.errors;
    }
}

// A file that is left as it is is only read, even where its first difference
// from its conversion lies far into it (a Unix file's bare CR, a NUL after
// 400 KB of text): in a folder where nothing can be written, and on a full
// disk, it gives the same messages and status as in any other folder; only
// a file to convert fails there. The folders are file systems of their own,
// made in a mount namespace of the test's own, which needs root.
TEST(FilesLeftAsTheyAre, GiveTheSameMessagesInAReadOnlyFolderAndOnAFullDisk) {
    if (::geteuid() != 0 ||
        testing::runProgram("/usr/bin/unshare", {"-m", "true"}).exitStatus != 0) {
        GTEST_SKIP() << "needs root, to mount a file system in a mount namespace";
    }
    testing::TempDir dir;
    std::string late;
    while (late.size() < 400 * 1024) {
        late += "a line of text\r\n";
    }
    const std::vector<std::pair<std::string, std::string>> leftAsTheyAre = {
        {"bare-cr.txt", "one\rtwo\n"},
        {"late.bin", late + "\0\r\n"s},
        {"picture.png", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x10"s},
        {"unix.txt", "plain\n"},
    };
    std::vector<std::string> arguments = {"-v", "--to=unix"};
    for (const auto& [name, text] : leftAsTheyAre) {
        writeFile(name, text);
        arguments.push_back(name);
    }
    writeFile("dos.txt", "to convert\r\n");
    const ChildResult writable = runRetrotext(arguments);
    ASSERT_EQ(writable.exitStatus, 0) << writable.errors;
    ASSERT_EQ(writable.errors,
              message("bare-cr.txt", "already unix") +
                  binarySkipped("late.bin", "NUL at byte " + std::to_string(late.size() + 1)) +
                  binarySkipped("picture.png", "PNG image") + message("unix.txt", "already unix") +
                  summary("0 converted, 2 already unix, 2 binary skipped, 0 failed"));

    std::string names;
    for (std::size_t k = 2; k < arguments.size(); ++k) {
        names += " " + arguments[k];
    }
    const struct {
        const char* name;
        const char* readying;  // the folder `box` holds the files then
        const char* failure;   // what converting dos.txt there says
    } folders[] = {
        {"ReadOnly", "mount -o remount,ro box", "Read-only file system"},
        {"Full", "cat /dev/zero > box/filler 2>/dev/null; true", "No space left on device"},
    };
    for (const auto& folder : folders) {
        SCOPED_TRACE(folder.name);
        // Prints what retrotext prints, then the files it changed, and ends
        // with its status.
        const std::string script =
            "set -u; mkdir -p box && mount -t tmpfs -o size=2m tmpfs box && cp" + names +
            " dos.txt box/ && " + folder.readying + " && cd box || exit 99; " + retrotextPath() +
            " -v --to=unix" + names + "; status=$?; " + retrotextPath() +
            " --to=unix dos.txt 2>&1; echo \"dos.txt: $?\"; for f in" + names +
            " dos.txt; do cmp -s $f ../$f || echo \"changed: $f\"; done; exit $status";
        const ChildResult run =
            testing::runProgram("/usr/bin/unshare", {"-m", "/bin/sh", "-c", script});
        EXPECT_EQ(run.exitStatus, writable.exitStatus);
        EXPECT_EQ(run.errors, writable.errors);
        EXPECT_EQ(run.output, message("dos.txt", folder.failure) + "dos.txt: 1\n");
    }
}

// A shell command line of retrotext's, run by /bin/sh, for redirections and
// users that the child setup has no words for.
ChildResult runInShell(const std::string& commandLine) {
    return testing::runProgram("/bin/sh", {"-c", commandLine});
}

// The run's own standard input or output is a file that a shell opened for
// it: converting it in place would change what the run reads or writes.
TEST(OwnStreams, AreNeverConvertedInPlace) {
    testing::TempDir dir;
    writeFile("notes.txt", "notes\n");
    const ChildResult input = runInShell(retrotextPath() + " --to=dos /dev/stdin < notes.txt");
    EXPECT_EQ(input.exitStatus, 1);
    EXPECT_EQ(input.errors, message("/dev/stdin",
                                    "this run's standard input, not converted in place (give "
                                    "it as - to convert what it holds)"));
    writeFile("log.txt", "");
    const ChildResult output =
        runInShell(retrotextPath() + " --to=dos notes.txt log.txt 2>&1 >> log.txt; cat log.txt");
    EXPECT_EQ(output.output,
              message("log.txt", "this run's standard output, not converted in place"));
    EXPECT_EQ(readFile("notes.txt"), "notes\r\n");
    EXPECT_EQ(runInShell(retrotextPath() + " --to=dos - < notes.txt").output, "notes\r\n");
}

// Backups from an earlier run are no inputs of the next, however many jobs
// run at once; a backup that would take an input's name is refused before
// anything is touched; and one that is the file already leaves nothing
// behind.
TEST(Backups, AreNeverConvertedAlongsideTheirFiles) {
    testing::TempDir dir;
    fs::create_directory("d");
    for (int k = 1; k <= 8; ++k) {
        writeFile("d/f" + std::to_string(k), "line\r\n");
    }
    for (const char* jobs : {"1", "8"}) {
        SCOPED_TRACE(jobs);
        const ChildResult unix = runRetrotext({"-j", jobs, "-b", "-r", "--to=unix", "d"});
        EXPECT_EQ(unix.errors, "");
        const ChildResult cpm = runRetrotext({"-j", jobs, "-b", "-r", "--to=cpm", "d"});
        EXPECT_EQ(cpm.errors, "");
        EXPECT_EQ(cpm.exitStatus, 0);
        EXPECT_EQ(readFile("d/f8~"), "line\n");
        EXPECT_EQ(std::distance(fs::directory_iterator("d"), fs::directory_iterator{}), 16);
        runRetrotext({"-r", "--to=dos", "d"});
        for (int k = 1; k <= 8; ++k) {
            fs::remove("d/f" + std::to_string(k) + "~");
        }
    }

    writeFile("a", "a\r\n");
    writeFile("a~", "older\r\n");
    const ChildResult named = runRetrotext({"-b", "--to=unix", "a", "a~"});
    EXPECT_EQ(named.exitStatus, 1);
    EXPECT_EQ(named.errors,
              message("a~", "the backup of a, which is converted too; left as it is"));
    EXPECT_EQ(readFile("a~"), "a\r\n");
    const ChildResult later = runRetrotext({"-b", "--to=dos", "a~", "a"});
    EXPECT_EQ(later.errors, message("a",
                                    "its backup would take the place of a~, which is "
                                    "converted too; left as it is"));
    EXPECT_EQ(readFile("a"), "a\n");

    writeFile("linked", "linked\r\n");
    fs::create_hard_link("linked", "linked~");
    EXPECT_EQ(runRetrotext({"-b", "--to=unix", "linked"}).errors, "");
    EXPECT_EQ(readFile("linked"), "linked\n");
    EXPECT_EQ(readFile("linked~"), "linked\r\n");
    for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
        EXPECT_EQ(entry.path().filename().string().find(".retrotext-"), std::string::npos)
            << entry.path();
    }
}

// A file's times of last reading and writing, to the nanosecond.
struct Times {
    struct timespec accessed;
    struct timespec modified;
};

bool operator==(const Times& a, const Times& b) {
    const auto same = [](const struct timespec& x, const struct timespec& y) {
        return x.tv_sec == y.tv_sec && x.tv_nsec == y.tv_nsec;
    };
    return same(a.accessed, b.accessed) && same(a.modified, b.modified);
}

Times timesOf(const char* name) {
    const struct stat status = statusOf(name);
    return {status.st_atim, status.st_mtim};
}

void setTimesOf(const char* name, const Times& times) {
    const struct timespec both[2] = {times.accessed, times.modified};
    ASSERT_EQ(::utimensat(AT_FDCWD, name, both, 0), 0) << name;
}

// As dos2unix -k, to the nanosecond: the times that the original had when
// it was opened, before reading it could set its time of last reading; an
// output gets its input's, or, from standard input, the time it is written.
TEST(KeepDate, TheConvertedFileAndAnOutputGetTheOriginalsTimes) {
    testing::TempDir dir;
    const Times old{{1'000'000'000, 987'654'321}, {900'000'000, 123'456'789}};
    for (const char* name : {"kept.txt", "input.txt", "other.txt", "plain.txt"}) {
        writeFile(name, "a\r\n");
        setTimesOf(name, old);
    }
    writeFile("replaced.txt", "an earlier output");
    ASSERT_EQ(runRetrotext({"-k", "--to=unix", "kept.txt"}).exitStatus, 0);
    ASSERT_EQ(runRetrotext({"-k", "--to=unix", "-o", "replaced.txt", "input.txt"}).exitStatus, 0);
    ASSERT_EQ(runRetrotext({"-k", "--to=unix", "-o", "new.txt", "other.txt"}).exitStatus, 0);
    ASSERT_EQ(runRetrotext({"--to=unix", "plain.txt"}).exitStatus, 0);
    const ChildResult piped =
        runRetrotext({"-k", "--to=unix", "-o", "piped.txt"}, {.input = "a\r\n"});
    EXPECT_EQ(piped.errors, "");
    EXPECT_EQ(piped.exitStatus, 0);
    EXPECT_TRUE(timesOf("kept.txt") == old);
    EXPECT_TRUE(timesOf("replaced.txt") == old);
    EXPECT_TRUE(timesOf("new.txt") == old);
    EXPECT_GT(timesOf("plain.txt").modified.tv_sec, old.modified.tv_sec);
    EXPECT_GT(timesOf("piped.txt").modified.tv_sec, old.modified.tv_sec);
    // Read last, as reading sets the time of last reading.
    for (const char* name : {"kept.txt", "replaced.txt", "new.txt", "plain.txt", "piped.txt"}) {
        EXPECT_EQ(readFile(name), "a\n") << name;
    }
}

// A program that runs as its file's owner must not come to run as one who
// never wrote it: as chown does, the set-user-ID and set-group-ID bits go
// where the converted file gets another owner or group.
TEST(Modes, SetIdBitsStayOnlyWithTheOwners) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to convert as another user";
    }
    testing::TempDir dir;
    ASSERT_EQ(::chmod(".", 0777), 0);
    writeFile("own.sh", "echo own\r\n");
    writeFile("other.sh", "echo other\r\n");
    ASSERT_EQ(::chown("own.sh", 65534, 65534), 0);
    ASSERT_EQ(::chmod("own.sh", 06755), 0);
    ASSERT_EQ(::chmod("other.sh", 06755), 0);
    const ChildResult run = runInShell("setpriv --reuid=65534 --regid=65534 --clear-groups " +
                                       retrotextPath() + " --to=unix own.sh other.sh");
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_EQ(statusOf("own.sh").st_mode & 07777, 06755u);
    EXPECT_EQ(statusOf("other.sh").st_mode & 07777, 0755u);
    EXPECT_EQ(statusOf("other.sh").st_uid, 65534u);
    EXPECT_EQ(readFile("other.sh"), "echo other\n");
}

}  // namespace
}  // namespace retrotext::endtoend
