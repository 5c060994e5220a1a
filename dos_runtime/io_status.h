#pragma once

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

}  // namespace retrotext
