// The four programs as a user runs them, each run in a fresh directory.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/case_name.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/tool_filters.h"

namespace retrotext {
namespace {

namespace fs = std::filesystem;
using testing::ChildResult;
using testing::readFile;
using testing::writeFile;

struct Tool {
    const char* program;
    const char* usage;
    const char* tempName;
    const char* backupName;
};

const Tool recpad{"recpad",
                  "RECPAD V1.0 by the RetroText project\r\n"
                  "Commandline RECPAD <filename>\r\n"
                  "where filename is DOS text file to convert to CP/M Turbo Pascal 3 format\r\n",
                  "CPMTEMP.$$$", "before.cpm"};
const Tool cradd{"cradd",
                 "CRADD V1.0 by the RetroText project\r\n"
                 "Commandline CRADD <filename>\r\n"
                 "where filename is Unix text file to convert to DOS\r\n",
                 "UXTEMP.$$$", "before.ux"};
const Tool ztrim{"ztrim",
                 "ZTRIM V1.0 by the RetroText project\r\n"
                 "Commandline ZTRIM <filename>\r\n"
                 "where filename is text file MSX Turbo Pascal text format to convert to DOS\r\n",
                 "MSXTEMP.$$$", "before.dos"};
const Tool crstrip{"crstrip",
                   "CRSTRIP V1.0 by the RetroText project\r\n"
                   "Commandline CRSTRIP <filename>\r\n"
                   "where filename is DOS text file to convert to Unix\r\n",
                   "UXTEMP.$$$", "before.ux"};

std::string pathOf(const Tool& tool) {
    return std::string(RETROTEXT_TOOLS_DIR) + "/" + tool.program;
}

ChildResult run(const Tool& tool, const std::vector<std::string>& arguments,
                const testing::ProgramOptions& options = {}) {
    return testing::runProgram(pathOf(tool), arguments, options);
}

std::string marks(std::size_t n) {
    return std::string(n, '\x1A');
}

struct Conversion {
    const char* name;
    const Tool* tool;
    std::string before;
    std::string after;
};

class Converts : public ::testing::TestWithParam<Conversion> {};

TEST_P(Converts, InPlaceKeepingTheOriginalAsBackup) {
    const Conversion& c = GetParam();
    testing::TempDir dir;
    writeFile("TEXT.TXT", c.before);
    const ChildResult result = run(*c.tool, {"TEXT.TXT"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(readFile("TEXT.TXT"), c.after);
    EXPECT_EQ(readFile(c.tool->backupName), c.before);
    EXPECT_FALSE(fs::exists(c.tool->tempName));
}

INSTANTIATE_TEST_SUITE_P(
    Tools, Converts,
    ::testing::Values(
        Conversion{"RecpadDosText", &recpad, "AB\tC\r\n\x1A", "AB C\r\n" + marks(122)},
        Conversion{"RecpadEmpty", &recpad, "", marks(128)},
        Conversion{"CraddUnixText", &cradd, "A\nB\r\n\n", "A\r\nB\r\n\r\n"},
        Conversion{"CraddEmpty", &cradd, "", ""},
        Conversion{"ZtrimMsxText", &ztrim, "abc\r\n" + marks(3) + "junk", "abc\r\n"},
        Conversion{"ZtrimEmpty", &ztrim, "", ""},
        Conversion{"CrstripDosText", &crstrip, "A\r\nB\rC\r\n\x1A", "A\nBC\n\x1A"},
        Conversion{"CrstripEmpty", &crstrip, "", ""},
        Conversion{"SeveralBuffers", &crstrip, std::string(300'000, '\r') + "end\r\n", "end\n"}),
    testing::CaseName());

// Text of several buffers, rich in the bytes the formats give a meaning, comes
// out as a byte at a time would make it.
class ConvertsLargeText : public ::testing::TestWithParam<testing::Tool> {};

TEST_P(ConvertsLargeText, AsTheByteByByteWayWould) {
    const testing::Tool tool = GetParam();
    std::mt19937 random(static_cast<unsigned>(tool) + 1);
    std::string text = testing::randomText(random, 1'500'000, true);
    std::replace(text.begin(), text.end(), '\x1A', 'z');
    text += "\x1A junk";
    std::replace(text.begin(), text.begin() + 700'000, '\n', 'n');  // a long line or two
    text.insert(800'000, 900'000, '\n');  // for CRADD, twice as much out as in
    testing::TempDir dir;
    writeFile("big.txt", text);
    const std::string program = std::string(RETROTEXT_TOOLS_DIR) + "/" + testing::nameOf(tool);
    ASSERT_EQ(testing::runProgram(program, {"big.txt"}).exitStatus, 0);
    EXPECT_TRUE(readFile("big.txt") == testing::convert(tool, text));
}

INSTANTIATE_TEST_SUITE_P(Tools, ConvertsLargeText, ::testing::ValuesIn(testing::allTools),
                         [](const auto& tool) { return std::string(testing::nameOf(tool.param)); });

class Usage : public ::testing::TestWithParam<const Tool*> {};

TEST_P(Usage, IsPrintedWithoutAFileName) {
    testing::TempDir dir;
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, std::vector<std::string>{" ", "\t"}}) {
        const ChildResult result = run(*GetParam(), arguments);
        EXPECT_EQ(result.output, GetParam()->usage);
        EXPECT_EQ(result.exitStatus, 0);
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

INSTANTIATE_TEST_SUITE_P(Tools, Usage, ::testing::Values(&recpad, &cradd, &ztrim, &crstrip),
                         [](const auto& tool) { return std::string(tool.param->program); });

TEST(OpenFailure, NamesTheFileExitsWith0AndTouchesNothing) {
    testing::TempDir dir;
    fs::create_directory("folder");
    ASSERT_EQ(::mkfifo("fifo", 0644), 0);
    const int unixSocket = testing::bindSocket("socket");
    writeFile("before.cpm", "old backup");
    for (const char* name :
         {"NOFILE.TXT", "-h", "folder", "fifo", "socket", "/dev/null", "/dev/zero"}) {
        const ChildResult result = run(recpad, {name});
        EXPECT_EQ(result.output, std::string("Error opening file ") + name + "\r\n");
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_FALSE(fs::exists("CPMTEMP.$$$"));
        EXPECT_EQ(readFile("before.cpm"), "old backup");
    }
    ::close(unixSocket);
}

TEST(Parameter, OnlyTheFirstRunOfBytesAbove20hNamesTheFile) {
    testing::TempDir dir;
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT", "\xE9t\xE9.txt"}) {
        writeFile(name, "x\n");
    }
    run(cradd, {"A.TXT", "B.TXT"});  // a second parameter is ignored
    run(cradd, {"C.TXT\tB.TXT"});    // a tab separates, inside one argument too
    run(cradd, {"\xE9t\xE9.txt"});   // bytes above 7Fh belong to the name
    EXPECT_EQ(readFile("A.TXT"), "x\r\n");
    EXPECT_EQ(readFile("B.TXT"), "x\n");
    EXPECT_EQ(readFile("C.TXT"), "x\r\n");
    EXPECT_EQ(readFile("\xE9t\xE9.txt"), "x\r\n");
}

TEST(Backup, IsReplacedByEachRunAndSharedByCraddAndCrstrip) {
    testing::TempDir dir;
    writeFile("first", "1\n");
    writeFile("second", "2\r\n");
    run(cradd, {"first"});
    EXPECT_EQ(readFile("before.ux"), "1\n");
    run(crstrip, {"second"});
    EXPECT_EQ(readFile("before.ux"), "2\r\n");
    EXPECT_EQ(readFile("first"), "1\r\n");
    EXPECT_EQ(readFile("second"), "2\n");
}

TEST(Backup, LandsInTheCurrentDirectoryForAnInputElsewhere) {
    testing::TempDir dir;
    fs::create_directory("sub");
    writeFile("sub/in.txt", "x\x1Ay");
    EXPECT_EQ(run(ztrim, {"sub/in.txt"}).exitStatus, 0);
    EXPECT_EQ(readFile("sub/in.txt"), "x");
    EXPECT_EQ(readFile("before.dos"), "x\x1Ay");
    EXPECT_FALSE(fs::exists("sub/before.dos"));
}

TEST(FailureStop, WhenTheTemporaryFileCannotBeCreated) {
    testing::TempDir dir;
    fs::create_directory("CPMTEMP.$$$");
    writeFile("in.txt", "text");
    const ChildResult result = run(recpad, {"in.txt"});
    EXPECT_EQ(result.output, "Runtime error 021 at 0000:0112.\r\n");  // EISDIR
    EXPECT_EQ(result.exitStatus, 21);
    EXPECT_EQ(readFile("in.txt"), "text");
}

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

TEST(FailureStop, WhenTheDiskIsFull) {
    testing::TempDir dir;
    const std::string text(5000, 'a');
    writeFile("in.txt", text);
    testing::ProgramOptions limited;
    limited.fileSizeLimit = 1000;
    const ChildResult result = run(crstrip, {"in.txt"}, limited);
    EXPECT_EQ(result.output, "Runtime error 101 at 0000:019F.\r\n");
    EXPECT_EQ(result.exitStatus, 101);
    EXPECT_EQ(readFile("in.txt"), text);
}

// With standard output a pipe that nobody reads, a long enough message blocks
// the tool; a break then ends it with 255 once the pipe is drained.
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
    for (int waited = 0; queued < capacity && waited < 10'000; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ::ioctl(ends[0], FIONREAD, &queued);
    }
    ASSERT_EQ(queued, capacity) << "the tool never filled the pipe";
    ::kill(child, SIGINT);
    std::string output;
    char chunk[4096];
    for (ssize_t n; (n = ::read(ends[0], chunk, sizeof chunk)) > 0;) {
        output.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255);
    const std::string whole = "Error opening file " + name + "\r\n";
    EXPECT_GT(output.size(), static_cast<std::size_t>(capacity));  // the piece under way too
    EXPECT_LT(output.size(), whole.size());
    EXPECT_EQ(output, whole.substr(0, output.size()));
}

// The temporary and backup names are shared by every run in a directory, and
// by CRADD and CRSTRIP with each other: runs at once take turns.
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
        const testing::Tool tool = unix ? testing::Tool::cradd : testing::Tool::crstrip;
        expected[name] = testing::convert(tool, text);
        jobs += pathOf(unix ? cradd : crstrip) + " " + name + "\n";
    }
    writeFile("jobs", jobs);
    const ChildResult result =
        testing::runProgram("/bin/sh", {"-c", "xargs -P 16 -L 1 env < jobs"});
    EXPECT_EQ(result.exitStatus, 0);
    for (const auto& [name, converted] : expected) {
        EXPECT_EQ(readFile(name), converted) << name;
    }
    EXPECT_FALSE(fs::exists("UXTEMP.$$$"));
    EXPECT_TRUE(originals.count(readFile("before.ux")));
}

TEST(Names, AreUsedWholeHoweverLong) {
    testing::TempDir dir;
    const std::string name(200, 'L');
    writeFile(name, "x\r\n");
    writeFile(name.substr(0, 79), "not this one\r\n");
    EXPECT_EQ(run(crstrip, {name}).exitStatus, 0);
    EXPECT_EQ(readFile(name), "x\n");
    EXPECT_EQ(readFile(name.substr(0, 79)), "not this one\r\n");
}

TEST(Names, OwnTemporaryAndBackupFilesAreRefusedUnderAnySpellingOrLink) {
    testing::TempDir dir;
    writeFile("CPMTEMP.$$$", "temp\t");
    writeFile("before.cpm", "backup\t");
    ASSERT_EQ(::link("before.cpm", "linked.txt"), 0);
    fs::create_symlink("CPMTEMP.$$$", "to-temp");
    fs::create_symlink("before.cpm", "to-backup");
    for (const char* name :
         {"CPMTEMP.$$$", "./CPMTEMP.$$$", "before.cpm", "linked.txt", "to-temp", "to-backup"}) {
        const ChildResult result = run(recpad, {name});
        EXPECT_EQ(result.output,
                  std::string("Cannot convert own temporary or backup file ") + name + "\r\n");
        EXPECT_EQ(result.exitStatus, 0);
    }
    EXPECT_EQ(readFile("CPMTEMP.$$$"), "temp\t");
    EXPECT_EQ(readFile("before.cpm"), "backup\t");
}

TEST(Names, InputOnAnotherFileSystemStopsAndStaysAsItIs) {
    testing::TempDir dir;
    struct stat here {};
    struct stat shm {};
    if (::stat(".", &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev) {
        GTEST_SKIP() << "no /dev/shm on another file system";
    }
    const std::string input = "/dev/shm/retrotext-" + std::to_string(::getpid()) + ".txt";
    writeFile(input, "a\r\n");
    const ChildResult result = run(crstrip, {input});
    const std::string kept = readFile(input);
    fs::remove(input);
    EXPECT_EQ(result.output, "Runtime error 018 at 0000:01DE.\r\n");  // EXDEV
    EXPECT_EQ(result.exitStatus, 18);
    EXPECT_EQ(kept, "a\r\n");
    EXPECT_EQ(readFile("UXTEMP.$$$"), "a\n");
}

TEST(Names, ControlBytesSeparateAndHighBytesBelongToTheName) {
    testing::TempDir dir;
    writeFile("a", "a\n");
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
    EXPECT_EQ(readFile("a\x01"
                       "b"),
              "a-b\n");
    EXPECT_EQ(readFile("\x80\xFF"), "high\r\n");
}

TEST(Names, Of4000BytesOpenIfTheSystemTakesThem) {
    testing::TempDir dir;
    const std::string tooLong(4000, 'n');  // one name of 4000 bytes
    const ChildResult refused = run(crstrip, {tooLong});
    EXPECT_EQ(refused.output, "Error opening file " + tooLong + "\r\n");
    EXPECT_EQ(refused.exitStatus, 0);
    std::string path;  // a path of 4000 bytes, in names of 199 and a separator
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

TEST(Names, OtherHardLinksOfTheInputKeepTheOriginal) {
    testing::TempDir dir;
    writeFile("text", "a\r\n");
    ASSERT_EQ(::link("text", "other-link"), 0);
    EXPECT_EQ(run(crstrip, {"text"}).exitStatus, 0);
    EXPECT_EQ(readFile("text"), "a\n");
    EXPECT_EQ(readFile("other-link"), "a\r\n");
    EXPECT_EQ(readFile("before.ux"), "a\r\n");
}

TEST(Names, BackupNameTakenByADirectoryStopsAndTouchesNothing) {
    testing::TempDir dir;
    fs::create_directory("before.ux");
    writeFile("before.ux/inside", "kept");
    writeFile("text", "a\r\n");
    const ChildResult result = run(crstrip, {"text"});
    EXPECT_EQ(result.output, "Runtime error 017 at 0000:01DE.\r\n");  // EEXIST
    EXPECT_EQ(result.exitStatus, 17);
    EXPECT_EQ(readFile("text"), "a\r\n");
    EXPECT_EQ(readFile("before.ux/inside"), "kept");
}

TEST(Attributes, ConvertedFileKeepsPermissionBitsAndOwner) {
    testing::TempDir dir;
    writeFile("script.sh", "echo hi\r\n");
    ASSERT_EQ(::chmod("script.sh", 0751), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown("script.sh", 1234, 4321), 0);
    }
    EXPECT_EQ(run(crstrip, {"script.sh"}).exitStatus, 0);
    struct stat status {};
    ASSERT_EQ(::stat("script.sh", &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0751u);
    if (root) {
        EXPECT_EQ(status.st_uid, 1234u);
        EXPECT_EQ(status.st_gid, 4321u);
    }
}

}  // namespace
}  // namespace retrotext
