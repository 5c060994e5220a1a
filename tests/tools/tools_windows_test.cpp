// The four programs run end to end on what only Windows has: names that
// ignore letter case, and devices under reserved names.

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

TEST(OpenFailure, OfDevicesNamesTheFileAndTouchesNothing) {
    testing::TempDir dir;
    for (const char* name : {"NUL", "CON"}) {
        const ChildResult result = run(cradd, {name});
        EXPECT_EQ(result.output, std::string("Error opening file ") + name + "\r\n");
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_FALSE(fs::exists("UXTEMP.$$$"));
    }
}

}  // namespace
}  // namespace retrotext::endtoend
