#include "pipeline/first_failure.h"

namespace retrotext {

std::string describeFailure(FileSystem& files, const IoFailure& failure) {
    switch (failure.kind) {
        case IoFailure::Kind::system:
            return files.describe(failure.error);
        case IoFailure::Kind::noByteToRead:
            return "the file grew shorter while it was read";
        case IoFailure::Kind::nothingWritten:
            return "nothing could be written: the disk is full";
        case IoFailure::Kind::fileNotOpen:
            break;
    }
    return "the file is not open";
}

std::string FirstFailure::reason(FileSystem& files) const {
    return failure_ ? describeFailure(files, *failure_) : std::string{};
}

}  // namespace retrotext
