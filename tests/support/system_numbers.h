#pragma once

// The system's own numbers for the failures that tests cause for real.
namespace retrotext::testing {

#if defined(_WIN32)
inline constexpr int directoryInTheWay = 5;  // ERROR_ACCESS_DENIED
inline constexpr int nameTaken = 183;        // ERROR_ALREADY_EXISTS
#else
inline constexpr int directoryInTheWay = 21;  // EISDIR
inline constexpr int nameTaken = 17;          // EEXIST
#endif

}  // namespace retrotext::testing
