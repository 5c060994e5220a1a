#pragma once

#include "io/platform.h"

namespace retrotext {

// The byte-file layer's own numbers; every other number is the platform's.
inline constexpr ErrorNumber noByteToRead = 100;  // a read found no byte to read
inline constexpr ErrorNumber diskFull = 101;      // a write wrote less than it was given
inline constexpr ErrorNumber fileNotOpen = 103;   // the operation needs an open file

// A link that the file system cannot make: a platform answer that the
// driver reacts to, never an error number that a user sees.
inline constexpr ErrorNumber linksUnsupported = 0x0100;

// A device error is 150 plus the device's own code.
inline constexpr ErrorNumber writeProtected = 150;
inline constexpr ErrorNumber driveNotReady = 152;
inline constexpr ErrorNumber generalFailure = 162;

}  // namespace retrotext
