// The four programs run end to end on what only POSIX systems have: FIFOs,
// sockets, devices, signals, file-size limits, owners and modes, links.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
#include "support/temp_dir.h"
#include "support/tool_filters.h"
#include "tools/tools.h"

namespace retrotext::endtoend {
namespace {

namespace fs = std::filesystem;
using testing::ChildResult;
using testing::readFile;
using testing::writeFile;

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
    const ChildResult result =
        testing::runProgramWithFileSizeLimit(pathOf(crstrip), {"in.txt"}, 1000);
    EXPECT_EQ(result.output, "Runtime error 101 at 0000:019F.\r\n");
    EXPECT_EQ(result.exitStatus, 101);
    EXPECT_EQ(readFile("in.txt"), text);
}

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

TEST(Attributes, ConvertedFileKeepsPermissionBitsAndOwner) {
    testing::TempDir dir;
    writeFile("script.sh", "echo hi\r\n");
    testing::giveUnusualModeAndOwner("script.sh");
    EXPECT_EQ(run(crstrip, {"script.sh"}).exitStatus, 0);
    testing::expectUnusualModeAndOwner("script.sh");
}

}  // namespace
}  // namespace retrotext::endtoend
