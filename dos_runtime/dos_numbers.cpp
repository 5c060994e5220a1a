/*
 * Turns a recorded input or output failure into the number the tools report. The failure's kind
 * decides first; one of the system kind goes on to the platform's numberForSystemError, which
 * picks out full disks and device errors and lets other system errors keep their number.
 */
#include "dos_runtime/dos_numbers.h"

#include <cerrno>

namespace retrotext {
namespace {

#if defined(_WIN32)

// Windows' numbers are DOS's own, but for a full disk and device errors.
ErrorNumber numberForSystemError(SystemError error) {
    constexpr SystemError diskIsFull = 112;       // ERROR_DISK_FULL
    constexpr SystemError handleDiskFull = 39;    // ERROR_HANDLE_DISK_FULL
    constexpr SystemError firstDeviceError = 19;  // ERROR_WRITE_PROTECT
    constexpr SystemError lastDeviceError = 31;   // ERROR_GEN_FAILURE
    if (error == diskIsFull || error == handleDiskFull) {
        return diskFull;
    }
    if (error >= firstDeviceError && error <= lastDeviceError) {
        // The distance from the first device error is the device's own code: 19 gives 150 + 0,
        // writeProtected; 21 gives 152, driveNotReady; 31 gives 162, generalFailure. The other
        // platforms' branch reaches the same three numbers by name.
        return static_cast<ErrorNumber>(writeProtected + (error - firstDeviceError));
    }
    return static_cast<ErrorNumber>(error);
}

#else

ErrorNumber numberForSystemError(SystemError error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG:  // past the file-size limit
            return diskFull;
        case EROFS:
            return writeProtected;
        case ENXIO:
        case ENODEV:
        case ENOMEDIUM:
            return driveNotReady;
        case EIO:
            return generalFailure;
        default:
            return static_cast<ErrorNumber>(error);
    }
}

#endif

}  // namespace

ErrorNumber dosNumberFor(const IoFailure& failure) {
    switch (failure.kind) {
        case IoFailure::Kind::noByteToRead:
            return noByteToRead;
        case IoFailure::Kind::nothingWritten:
            return diskFull;
        case IoFailure::Kind::fileNotOpen:
            return fileNotOpen;
        case IoFailure::Kind::system:
            break;
    }
    return numberForSystemError(failure.error);
}

}  // namespace retrotext
