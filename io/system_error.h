#pragma once

#include <cstdint>

namespace retrotext {

// A failure as the operating system reports it: errno on POSIX systems,
// GetLastError() on Windows; 0 is success. What a program makes of it (the
// four tools' DOS numbers, or the system's own words) is its own business.
using SystemError = std::uint32_t;

// The seam's own answer where a file system cannot make a hard link, which
// callers react to; no system uses this number.
inline constexpr SystemError linksUnsupported = 0xFFFF'FFFFu;

// Its answer where a temporary file is to have no name and the file system
// cannot make one so.
inline constexpr SystemError unnamedUnsupported = 0xFFFF'FFFEu;

}  // namespace retrotext
