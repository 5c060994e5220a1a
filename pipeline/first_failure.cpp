#include "pipeline/first_failure.h"

namespace retrotext {

std::string FirstFailure::reason(FileSystem& files) const {
    if (!failure_) {
        return {};
    }
    switch (failure_->kind) {
        case IoFailure::Kind::system:
            return files.describe(failure_->error);
        case IoFailure::Kind::noByteToRead:
            return "the file grew shorter while it was read";
        case IoFailure::Kind::nothingWritten:
            return "nothing could be written: the disk is full";
        case IoFailure::Kind::fileNotOpen:
            break;
    }
    return "the file is not open";
}

}  // namespace retrotext
