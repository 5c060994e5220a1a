#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "io/byte_file.h"
#include "io/error_numbers.h"
#include "io/platform.h"
#include "io/program.h"
#include "support/child_process.h"
#include "support/posix_modes.h"
#include "support/temp_dir.h"

namespace retrotext {
namespace {

using testing::readFile;
using testing::writeFile;

class PosixPlatformTest : public ::testing::Test {
protected:
    void SetUp() override {
        startProgram(platform);
        takeIoStatus();
    }

    testing::TempDir dir;
    Platform& platform = nativePlatform(0, nullptr);
};

TEST_F(PosixPlatformTest, FullDeviceLeaves101) {
    const testing::ChildResult child = testing::runInChild([] {
        const int full = ::open("/dev/full", O_WRONLY);
        ::dup2(full, STDOUT_FILENO);
        std::size_t written = 0;
        const std::uint8_t byte = 'x';
        ::_exit(nativePlatform(0, nullptr).writeStandardOutput({&byte, 1}, written));
    });
    EXPECT_EQ(child.exitStatus, diskFull);
}

TEST_F(PosixPlatformTest, FileSizeLimitIsAFullDiskAndKeepsWhatFitted) {
    const testing::ChildResult child = testing::runInChild([] {
        startProgram(nativePlatform(0, nullptr));  // the limit must not kill the process
        const rlimit limit{1000, 1000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ByteFile file;
        file.assign("big");
        file.create();
        for (int i = 0; i < 3000; ++i) {
            file.writeByte('x');
        }
        file.flush();
        ::_exit(takeIoStatus());
    });
    EXPECT_EQ(child.exitStatus, diskFull);
    EXPECT_EQ(readFile("big"), std::string(1000, 'x'));
}

TEST_F(PosixPlatformTest, OpensOnlyRegularFiles) {
    ASSERT_EQ(::mkdir("directory", 0755), 0);
    ASSERT_EQ(::mkfifo("fifo", 0644), 0);
    const int unixSocket = testing::bindSocket("socket");
    for (const char* name : {"directory", "fifo", "socket", "/dev/null", "/dev/zero", "missing"}) {
        FileHandle handle;
        EXPECT_NE(platform.openExisting(name, handle), 0) << name;
    }
    ::close(unixSocket);
}

TEST_F(PosixPlatformTest, CreateDoesNotWriteThroughASymbolicLink) {
    writeFile("target", "keep");
    ASSERT_EQ(::symlink("target", "planted"), 0);
    FileHandle handle;
    EXPECT_EQ(platform.create("planted", {}, handle), ELOOP);
    EXPECT_EQ(readFile("target"), "keep");
}

TEST_F(PosixPlatformTest, CreatesOwnedLikeTheModelAndCopiesItsPermissionBits) {
    writeFile("model", "");
    testing::giveUnusualModeAndOwner("model");
    FileHandle model;
    FileHandle copy;
    ASSERT_EQ(platform.openExisting("model", model), 0);
    ASSERT_EQ(platform.create("copy", model, copy), 0);
    EXPECT_EQ(platform.copyAccess(model, copy), 0);
    platform.close(model);
    platform.close(copy);
    testing::expectUnusualModeAndOwner("copy");
}

TEST_F(PosixPlatformTest, RenameMovesIntoAnotherDirectoryButReplacesNothing) {
    ASSERT_EQ(::mkdir("sub", 0755), 0);
    writeFile("a", "A");
    writeFile("b", "B");
    EXPECT_EQ(platform.rename("a", "sub/a"), 0);
    EXPECT_EQ(readFile("sub/a"), "A");
    EXPECT_EQ(platform.rename("sub/a", "b"), EEXIST);
    EXPECT_EQ(readFile("b"), "B");
    EXPECT_EQ(readFile("sub/a"), "A");
}

}  // namespace
}  // namespace retrotext
