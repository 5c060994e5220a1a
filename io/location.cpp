/*
 * Walks from a listing's start directory down to the one holding a file. openStart opens the start
 * and checks its identity, then openDirectoryOf steps through the folders, each opened relative to
 * the one before.
 */
#include "io/location.h"

#include <utility>

namespace retrotext {
namespace {

SystemError openStart(FileSystem& files, const Location& location, Directory& directory) {
    if (const SystemError error = files.openDirectory(pathOrHere(location.start), directory);
        error != 0) {
        directory = Directory{};
        return error;
    }
    // Keeps the start as recorded, whatever pathOrHere made of it for the opening.
    directory.path = location.start;
    FileIdentity identity;
    SystemError error = files.identify(directory.handle, identity);
    if (error == 0 && identity != location.startIdentity) {
        error = notAsListed;
    }
    if (error != 0) {
        files.close(std::exchange(directory, Directory{}).handle);
    }
    return error;
}

}  // namespace

SystemError openDirectoryOf(FileSystem& files, const Location& location, Directory& directory) {
    if (const SystemError error = openStart(files, location, directory); error != 0) {
        return error;
    }
    for (const std::string& folder : location.folders) {
        Directory next;
        const SystemError error = files.openDirectory(FileName(directory, folder), next);
        // The parent closes only after the attempt to open its child, which needs it, and before
        // the error check, so failure leaks nothing. With folders a and b, the start closes once a
        // is open, then a once b is.
        files.close(std::exchange(directory, std::move(next)).handle);
        if (error != 0) {
            directory = Directory{};  // the caller is to close nothing
            return error;
        }
    }
    return 0;
}

}  // namespace retrotext
