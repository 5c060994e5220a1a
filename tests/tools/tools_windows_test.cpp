// The four programs run end to end on what only Windows has: the raw command
// line, names that ignore letter case, devices under reserved names, volumes
// and disks.

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "support/child_process.h"
#include "support/temp_dir.h"
#include "tools/tools.h"

namespace retrotext::endtoend {
namespace {

namespace fs = std::filesystem;
using testing::ChildResult;
using testing::readFile;
using testing::writeFile;

TEST(Names, OwnFilesAreRefusedInAnyLetterCase) {
    testing::TempDir dir;
    writeFile("UXTEMP.$$$", "temp\r\n");
    writeFile("before.ux", "backup\r\n");
    for (const char* name : {"uxtemp.$$$", "BEFORE.UX", ".\\Before.Ux"}) {
        expectRefused(crstrip, name);
    }
    EXPECT_EQ(readFile("UXTEMP.$$$"), "temp\r\n");
    EXPECT_EQ(readFile("before.ux"), "backup\r\n");
}

TEST(OpenFailure, OfDevicesVolumesAndDisksNamesTheFileAndTouchesNothing) {
    testing::TempDir dir;
    for (const char* name : {"NUL", "CON", "\\\\.\\C:", "\\\\.\\PhysicalDrive0"}) {
        const ChildResult result = run(cradd, {name});
        EXPECT_EQ(result.output, std::string("Error opening file ") + name + "\r\n");
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_FALSE(fs::exists("UXTEMP.$$$"));
    }
}

// The program's name ends where the C runtime ends it, at the first blank
// outside quotes, wherever in the name a quote opens; the file name follows.
TEST(Parameter, FollowsTheProgramsNameHoweverThatIsQuoted) {
    testing::TempDir dir;
    writeFile("with", "not named\r\n");
    const char* const commandLines[] = {
        "Z:\\dir\\\"dir with space\"\\crstrip.exe x.txt",
        "\"Z:\\dir with space\"\\crstrip.exe x.txt",
        "\"Z:\\dir with space\\crstrip.exe\"\tx.txt",
        "crstrip x.txt",
    };
    for (const char* commandLine : commandLines) {
        writeFile("x.txt", "x\r\n");
        const ChildResult result = testing::runCommandLine(pathOf(crstrip), commandLine);
        EXPECT_EQ(result.output, "") << commandLine;
        EXPECT_EQ(result.exitStatus, 0) << commandLine;
        EXPECT_EQ(readFile("x.txt"), "x\n") << commandLine;
    }
    // A quote that never closes takes the rest of the line into the name.
    EXPECT_EQ(testing::runCommandLine(pathOf(crstrip), "\"Z:\\crstrip.exe x.txt").output,
              crstrip.usage);
    EXPECT_EQ(readFile("with"), "not named\r\n");
}

constexpr DWORD hiddenAndSystem = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// Attributes belong to files, not names: the leftover's go with it, and the
// input's stay with its text.
TEST(TemporaryFile, LeftoverOfAnEarlierRunGoesHiddenSystemOrReadOnly) {
    testing::TempDir dir;
    writeFile("in.txt", "a\r\n");
    writeFile("UXTEMP.$$$", "left over");
    ASSERT_TRUE(SetFileAttributesA("in.txt", hiddenAndSystem));
    ASSERT_TRUE(SetFileAttributesA("UXTEMP.$$$", hiddenAndSystem | FILE_ATTRIBUTE_READONLY));
    const ChildResult result = run(crstrip, {"in.txt"});
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(readFile("in.txt"), "a\n");
    EXPECT_EQ(GetFileAttributesA("in.txt") & ~FILE_ATTRIBUTE_ARCHIVE, hiddenAndSystem);
    EXPECT_FALSE(fs::exists("UXTEMP.$$$"));
}

// A further name of another file is no leftover: that file keeps its text.
TEST(TemporaryFile, NameTakenByAnotherFilesLinkStopsAndTouchesNothing) {
    testing::TempDir dir;
    writeFile("in.txt", "a\r\n");
    writeFile("other.txt", "not yours\r\n");
    fs::create_hard_link("other.txt", "UXTEMP.$$$");
    const ChildResult result = run(crstrip, {"in.txt"});
    EXPECT_EQ(result.output, failureLine(ERROR_FILE_EXISTS, "0112"));
    EXPECT_EQ(result.exitStatus, ERROR_FILE_EXISTS);
    EXPECT_EQ(readFile("other.txt"), "not yours\r\n");
    EXPECT_EQ(readFile("in.txt"), "a\r\n");
    EXPECT_FALSE(fs::exists("before.ux"));
}

}  // namespace
}  // namespace retrotext::endtoend
