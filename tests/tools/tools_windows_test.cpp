// The four programs run end to end on what only Windows has: the raw command
// line, names that ignore letter case, devices under reserved names, volumes
// and disks.

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace retrotext::endtoend
