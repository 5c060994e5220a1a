/*
 * Holds the program's one pending error number, and the sink through which byte files set it.
 */
#include "dos_runtime/io_status.h"

namespace retrotext {

ErrorNumber detail::pendingIoStatus = 0;

namespace {

class PendingIoStatus final : public FailureSink {
public:
    void record(const IoFailure& failure) override { recordFailure(dosNumberFor(failure)); }
};

}  // namespace

void recordFailure(ErrorNumber number) {
    detail::pendingIoStatus = number;
}

ErrorNumber takeIoStatus() {
    const ErrorNumber number = detail::pendingIoStatus;
    detail::pendingIoStatus = 0;
    return number;
}

FailureSink& pendingIoStatus() {
    // Built at the first call, so the order of static initialisation does not matter.
    static PendingIoStatus pending;
    return pending;
}

}  // namespace retrotext
