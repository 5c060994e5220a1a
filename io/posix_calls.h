#pragma once

// What the Linux file system and the POSIX process share: errno as the
// error, and calls that a signal interrupted made again, so that nothing
// above io/ sees EINTR.

#include <cerrno>

#include "io/system_error.h"

namespace retrotext::posix {

inline SystemError lastError() {
    return static_cast<SystemError>(errno);
}

template <typename Call>
auto retryInterrupted(Call call) {
    decltype(call()) result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

}  // namespace retrotext::posix
