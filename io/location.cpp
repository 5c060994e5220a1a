#include "io/location.h"

namespace retrotext {
namespace {

SystemError openStart(FileSystem& files, const Location& location, Directory& directory) {
    if (const SystemError error = files.openDirectory(pathOrHere(location.start), directory);
        error != 0) {
        return error;
    }
    directory.path = location.start;
    FileIdentity identity;
    SystemError error = files.identify(directory.handle, identity);
    if (error == 0 && identity != location.startIdentity) {
        error = notAsListed;
    }
    if (error != 0) {
        files.close(directory.handle);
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
        files.close(directory.handle);
        if (error != 0) {
            return error;
        }
        directory = std::move(next);
    }
    return 0;
}

}  // namespace retrotext
