#pragma once

#include <string>
#include <vector>

#include "io/file_system.h"

namespace retrotext {

// Where a file that a listing found is found again when its turn comes, and
// which file it must be then: the directory the listing started from, by its
// path (links followed, as the user named it), which must be the one listed;
// then each folder on the way, opened in the one before and never through a
// symbolic link; then the file, by its name in the last of them.
struct Location {
    std::string start;
    FileIdentity startIdentity;
    std::vector<std::string> folders;
    std::string file;
    FileIdentity identity;
};

// The answer where a directory or file found again is not the one listed:
// another program has put another in its place. No system uses the number.
inline constexpr SystemError notAsListed = 0xFFFF'FFFCu;

// Opens the directory that holds the file at `location`. notAsListed where
// the start is not the directory listed; symbolicLinkNotFollowed where a
// folder on the way is a link now; else what opening gave. After a failure
// `directory` holds no handle, as every one opened on the way is closed.
SystemError openDirectoryOf(FileSystem& files, const Location& location, Directory& directory);

}  // namespace retrotext
