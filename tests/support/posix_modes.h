#pragma once

// POSIX only: a mode and owner no file has by chance, to see that a
// conversion carries them over.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace retrotext::testing {

inline bool mayGiveFilesAway() {
    return ::geteuid() == 0;
}

inline void giveUnusualModeAndOwner(const char* path) {
    ASSERT_EQ(::chmod(path, 0751), 0);
    if (mayGiveFilesAway()) {
        ASSERT_EQ(::chown(path, 1234, 4321), 0);
    }
}

inline void expectUnusualModeAndOwner(const char* path) {
    struct stat status {};
    ASSERT_EQ(::stat(path, &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0751u);
    if (mayGiveFilesAway()) {
        EXPECT_EQ(status.st_uid, 1234u);
        EXPECT_EQ(status.st_gid, 4321u);
    }
}

}  // namespace retrotext::testing
