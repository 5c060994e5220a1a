#include "dos_runtime/dos_numbers.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace retrotext {
namespace {

IoFailure systemError(SystemError error) {
    return {IoFailure::Kind::system, error};
}

// A full disk and a failing device have numbers of their own, whatever the
// system calls them; every other error is the system's own number.
TEST(DosNumbers, FoldTheFullDiskAndDeviceErrorsAndPassTheRestThrough) {
    const struct {
        IoFailure failure;
        ErrorNumber number;
    } cases[] = {
        {{IoFailure::Kind::noByteToRead, 0}, noByteToRead},
        {{IoFailure::Kind::nothingWritten, 0}, diskFull},
        {{IoFailure::Kind::fileNotOpen, 0}, fileNotOpen},
#if defined(_WIN32)
        {systemError(112), diskFull},         // ERROR_DISK_FULL
        {systemError(39), diskFull},          // ERROR_HANDLE_DISK_FULL
        {systemError(19), writeProtected},    // ERROR_WRITE_PROTECT
        {systemError(21), driveNotReady},     // ERROR_NOT_READY
        {systemError(31), generalFailure},    // ERROR_GEN_FAILURE
        {systemError(5), 5},                  // ERROR_ACCESS_DENIED
        {systemError(1176), 1176},
#else
        {systemError(ENOSPC), diskFull},
        {systemError(EDQUOT), diskFull},
        {systemError(EFBIG), diskFull},
        {systemError(EROFS), writeProtected},
        {systemError(ENXIO), driveNotReady},
        {systemError(ENODEV), driveNotReady},
        {systemError(ENOMEDIUM), driveNotReady},
        {systemError(EIO), generalFailure},
        {systemError(EACCES), EACCES},
        {systemError(EXDEV), EXDEV},
#endif
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dosNumberFor(c.failure), c.number) << c.failure.error;
    }
}

}  // namespace
}  // namespace retrotext
