#pragma once

#include <cstdint>

#include "io/io_failure.h"

namespace retrotext {

// An error number as the four tools report it, DOS's way: 0 is success.
using ErrorNumber = std::uint16_t;

// The numbers of their own, beside which the system's numbers pass through.
inline constexpr ErrorNumber noByteToRead = 100;  // a read found no byte to read
inline constexpr ErrorNumber diskFull = 101;      // a write wrote less than it was given
inline constexpr ErrorNumber fileNotOpen = 103;   // the operation needs an open file
// A device error is 150 plus the device's own code.
inline constexpr ErrorNumber writeProtected = 150;
inline constexpr ErrorNumber driveNotReady = 152;
inline constexpr ErrorNumber generalFailure = 162;

// The number for a failure: the byte file's own failures and the system's
// errors that mean a full disk or a failing device get the numbers above;
// any other system error is its own number.
ErrorNumber dosNumberFor(const IoFailure& failure);

}  // namespace retrotext
