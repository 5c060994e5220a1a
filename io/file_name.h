#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace retrotext {

struct FileHandle {
    std::intptr_t value = -1;  // -1: none
};

// An open directory, and the path by which it was opened, which messages
// name and which a system that finds files only by path goes by. While it is
// open, the files in it are found through it, wherever it is moved meanwhile
// and whatever takes its path (on Windows, it cannot be moved while open).
struct Directory {
    FileHandle handle;
    std::string path;
};

// A name that the system finds a file by: a path, from the working directory
// where it is relative, in which symbolic links are followed; or a name in an
// open directory, found through it and never followed where it is a symbolic
// link. `path` is what messages call the file either way.
struct FileName {
    FileName(std::string fromPath) : path(std::move(fromPath)) {}
    FileName(const char* fromPath) : path(fromPath) {}
    FileName(const Directory& in, std::string name);

    bool isInDirectory() const { return directory.value != FileHandle{}.value; }
    // Another name beside this one: in the same open directory, or the same
    // directory of the path.
    FileName beside(std::string otherName) const;

    std::string path;
    FileHandle directory{};
    std::string inDirectory;  // where `directory` is open
};

// The path of `name` in the directory of that path, with one separator
// between them.
std::string pathIn(const std::string& directory, const std::string& name);
// Whether `c` separates a path's names: '/', and on Windows '\' and ':' too.
bool isSeparator(char c);
// The last name of a path, without its directory's.
std::string lastNameOf(const std::string& path);
// The directory of a path as the path gives it: empty where it gives none.
std::string directoryOf(const std::string& path);
// A directory's path to open: the working directory's where it is empty.
inline std::string pathOrHere(const std::string& directory) {
    return directory.empty() ? "." : directory;
}

}  // namespace retrotext
