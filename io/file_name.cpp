/*
 * Splits and joins paths purely as text, without asking the system, everything resting on where
 * the last separator stands.
 */
#include "io/file_name.h"

#include <string_view>

namespace retrotext {
namespace {

#if defined(_WIN32)
constexpr std::string_view separators = "/\\:";
constexpr char separator = '\\';
#else
constexpr std::string_view separators = "/";
constexpr char separator = '/';
#endif

// A path ending in a separator gives its full length, so its last name is empty.
std::size_t lastNameStart(const std::string& path) {
    const std::size_t cut = path.find_last_of(separators);
    return cut == std::string::npos ? 0 : cut + 1;
}

}  // namespace

bool isSeparator(char c) {
    return separators.find(c) != std::string_view::npos;
}

std::string pathIn(const std::string& directory, const std::string& name) {
    // An empty directory adds no separator, which would turn a relative name into one at the root.
    if (directory.empty() || isSeparator(directory.back())) {
        return directory + name;
    }
    return directory + separator + name;
}

std::string lastNameOf(const std::string& path) {
    return path.substr(lastNameStart(path));
}

std::string directoryOf(const std::string& path) {
    const std::size_t start = lastNameStart(path);
    if (start == 0) {
        return {};
    }
    // A root ("/", "C:\\") or a drive ("C:") keeps the character that makes it one.
    const bool keepsLast = start == 1 || path[start - 1] == ':' || path[start - 2] == ':';
    // "/usr/lib" has start 5 and gives "/usr"; "/lib" has start 1 and keeps "/".
    return path.substr(0, keepsLast ? start : start - 1);
}

// `path` is declared before `inDirectory`, so it is built before `name` is moved from.
FileName::FileName(const Directory& in, std::string name)
    : path(pathIn(in.path, name)), directory(in.handle), inDirectory(std::move(name)) {}

FileName FileName::beside(std::string otherName) const {
    // The prefix keeps its separator: "a/b" beside "c" gives "a/c".
    FileName other(path.substr(0, lastNameStart(path)) + otherName);
    if (isInDirectory()) {
        other.directory = directory;
        other.inDirectory = std::move(otherName);
    }
    return other;
}

}  // namespace retrotext
