#include "io/location.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "io/native_file_system.h"
#include "support/temp_dir.h"

namespace retrotext {
namespace {

namespace fs = std::filesystem;

// A file tree/sub/f as a listing finds it.
Location listedLocation(FileSystem& files) {
    fs::create_directories("tree/sub");
    std::ofstream("tree/sub/f") << "text\n";
    Location location;
    location.start = "tree";
    location.folders = {"sub"};
    location.file = "f";
    EXPECT_EQ(files.identify(FileName("tree"), location.startIdentity), 0u);
    EXPECT_EQ(files.identify(FileName("tree/sub/f"), location.identity), 0u);
    return location;
}

// A directory that could not be opened all the way leaves its caller no
// handle to close: one closed on the way and closed again by the caller
// could by then be another job's file or folder.
TEST(OpenDirectoryOf, LeavesNoHandleWhereItFails) {
    const struct {
        const char* name;
        void (*change)();
        bool notAsListedExpected;
    } cases[] = {
        {"a folder on the way gone", [] { fs::rename("tree/sub", "tree/gone"); }, false},
        {"the start put elsewhere",
         [] {
             fs::rename("tree", "old");
             fs::create_directories("tree/sub");
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        FileSystem& files = nativeFileSystem();
        const Location location = listedLocation(files);
        c.change();
        Directory directory;
        const SystemError error = openDirectoryOf(files, location, directory);
        EXPECT_NE(error, 0u);
        EXPECT_EQ(error == notAsListed, c.notAsListedExpected);
        EXPECT_EQ(directory.handle.value, FileHandle{}.value);
    }
}

}  // namespace
}  // namespace retrotext
