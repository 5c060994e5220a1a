#pragma once

#include <optional>
#include <string>

#include "io/file_system.h"
#include "io/io_failure.h"

namespace retrotext {

// Where the byte files of one file's conversion record their failures: the
// first one counts, as it is what went wrong; the steps after it only
// clean up.
class FirstFailure final : public FailureSink {
public:
    void record(const IoFailure& failure) override {
        if (!failure_) {
            failure_ = failure;
        }
    }
    void record(SystemError error) {
        if (error != 0) {
            record({IoFailure::Kind::system, error});
        }
    }

    bool any() const { return failure_.has_value(); }
    // What went wrong, in words a person can use: the system's own for its
    // errors.
    std::string reason(FileSystem& files) const;

private:
    std::optional<IoFailure> failure_;
};

}  // namespace retrotext
