#pragma once

#include <optional>
#include <string>

#include "io/file_system.h"
#include "io/io_failure.h"
#include "io/location.h"

namespace retrotext {

// What another program did meanwhile to a file that was to be converted.
inline constexpr const char* replacedMeanwhile =
    "another program put a new file under its name meanwhile; that one is left as it is";

// What went wrong, in words a person can use: the system's own for its
// errors.
std::string describeFailure(FileSystem& files, const IoFailure& failure);

// Where the byte files of one file's conversion record their failures: the
// first one counts, as it is what went wrong (the steps after it only clean
// up), with the name of the file it concerns.
class FirstFailure {
public:
    void record(const std::string& file, const IoFailure& failure) {
        if (!failure_) {
            failure_ = failure;
            file_ = file;
        }
    }
    void record(const std::string& file, SystemError error) {
        if (error != 0) {
            record(file, {IoFailure::Kind::system, error});
        }
    }

    bool any() const { return failure_.has_value(); }
    const std::string& file() const { return file_; }
    // Whether the first failure is the system's `error`.
    bool is(SystemError error) const {
        return failure_ && failure_->kind == IoFailure::Kind::system && failure_->error == error;
    }
    // The first failure described, as describeFailure() does; empty where
    // there was none.
    std::string reason(FileSystem& files) const;

private:
    std::optional<IoFailure> failure_;
    std::string file_;
};

// The failures of one byte file, recorded in a FirstFailure under the name
// that messages give the file.
class FailuresOf final : public FailureSink {
public:
    FailuresOf(FirstFailure& first, std::string file) : first_(first), file_(std::move(file)) {}

    void record(const IoFailure& failure) override { first_.record(file_, failure); }
    void record(SystemError error) { first_.record(file_, error); }

private:
    FirstFailure& first_;
    std::string file_;
};

// The failures of a byte file written before it is sure to be wanted: held
// while it may yet be dropped, which they then concern no more; once it is
// wanted, recorded as FailuresOf records them, the one held first.
class HeldFailures final : public FailureSink {
public:
    HeldFailures(FirstFailure& first, std::string file) : first_(first), file_(std::move(file)) {}

    void record(const IoFailure& failure) override {
        if (wanted_) {
            first_.record(file_, failure);
        } else if (!held_) {
            held_ = failure;
        }
    }
    bool any() const { return held_.has_value(); }
    void forget() { held_.reset(); }
    void wanted() {
        wanted_ = true;
        if (held_) {
            first_.record(file_, *held_);
        }
    }

private:
    FirstFailure& first_;
    std::string file_;
    std::optional<IoFailure> held_;
    bool wanted_ = false;
};

}  // namespace retrotext
