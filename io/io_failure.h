#pragma once

#include <cstdint>

#include "io/system_error.h"

namespace retrotext {

// Why an operation on a byte file failed: the system's error, or one of the
// few failures that the byte file finds itself.
struct IoFailure {
    enum class Kind : std::uint8_t {
        system,          // the system's error says what
        noByteToRead,    // a read found no byte to read
        nothingWritten,  // a write took nothing of what it was given: the disk is full
        fileNotOpen,     // the operation needs an open file
    };
    Kind kind = Kind::system;
    SystemError error = 0;  // with Kind::system
};

// Where a byte file's failures go. The four tools keep one pending number for
// the whole program; a program that converts many files at once keeps what
// went wrong with each file apart.
class FailureSink {
public:
    virtual void record(const IoFailure& failure) = 0;

protected:
    ~FailureSink() = default;
};

}  // namespace retrotext
