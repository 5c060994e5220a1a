#pragma once

// The system's own numbers for the failures that tests cause, for real or
// through the scripted platform.
namespace retrotext::testing {

#if defined(_WIN32)
inline constexpr int directoryInTheWay = 5;  // ERROR_ACCESS_DENIED
inline constexpr int nameTaken = 183;        // ERROR_ALREADY_EXISTS
inline constexpr int noSpace = 112;          // ERROR_DISK_FULL
inline constexpr int ioError = 31;           // ERROR_GEN_FAILURE
#else
inline constexpr int directoryInTheWay = 21;  // EISDIR
inline constexpr int nameTaken = 17;          // EEXIST
inline constexpr int noSpace = 28;            // ENOSPC
inline constexpr int ioError = 5;             // EIO
#endif

}  // namespace retrotext::testing
