/*
 * Turns a recorded failure into words for a person: the kind of failure picks the sentence, and
 * only a system error is told further by its number.
 */
#include "pipeline/first_failure.h"

namespace retrotext {

namespace {

// The file system's own answers have words here; the system's errors, the
// system's words.
std::string describeError(FileSystem& files, SystemError error) {
    switch (error) {
        case symbolicLinkNotFollowed:
            return "another program put a symbolic link in its way meanwhile; left as it is";
        case notARegularFile:
            return "not a regular file; passed over";
        case notAsListed:
            return replacedMeanwhile;
        default:
            return files.describe(error);
    }
}

}  // namespace

std::string describeFailure(FileSystem& files, const IoFailure& failure) {
    switch (failure.kind) {
        case IoFailure::Kind::system:
            return describeError(files, failure.error);
        case IoFailure::Kind::noByteToRead:
            return "the file grew shorter while it was read";
        case IoFailure::Kind::nothingWritten:
            return "nothing could be written: the disk is full";
        case IoFailure::Kind::fileNotOpen:
            break;
    }
    // Reached for fileNotOpen and for a value outside the enumeration, so that each path returns a
    // string. The switch has no default, so a compiler can warn of a kind left out.
    return "the file is not open";
}

// The test comes first because an empty optional must not be dereferenced.
std::string FirstFailure::reason(FileSystem& files) const {
    return failure_ ? describeFailure(files, *failure_) : std::string{};
}

}  // namespace retrotext
