#pragma once

#include <cstdint>

#include "dos_runtime/dos_numbers.h"
#include "io/io_failure.h"

namespace retrotext {

// The one pending error number of the whole program. A failing operation
// overwrites it; a succeeding one leaves it alone, so a success never hides an
// earlier failure that nobody has looked at yet. Only takeIoStatus clears it.
namespace detail {
extern ErrorNumber pendingIoStatus;
}
inline ErrorNumber ioStatus() {
    return detail::pendingIoStatus;
}
void recordFailure(ErrorNumber number);
ErrorNumber takeIoStatus();

// Where the byte files of the four tools record their failures: as the
// number that dosNumberFor() gives, into the pending number.
FailureSink& pendingIoStatus();

// Where a checked use lies, as a failure stop shows it after "0000:".
struct CheckPlace {
    std::uint16_t offset;
};

// Ends the program: standard output is written out, the platform gets its own
// handling of keyboard break and device errors back, "Runtime error NNN at
// 0000:XXXX." is printed, and the exit status is the number where it is 1
// to 254, else 254.
[[noreturn]] void failStop(ErrorNumber number, CheckPlace place);

// A checked use: a pending number ends the program through failStop.
inline void checkIo(CheckPlace place) {
    if (ErrorNumber number = ioStatus(); number != 0) {
        failStop(number, place);
    }
}

}  // namespace retrotext
