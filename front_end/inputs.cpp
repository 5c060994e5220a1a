#include "front_end/inputs.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <utility>

#include "io/temporary_names.h"

namespace retrotext {
namespace {

#if defined(_WIN32)
constexpr char separator = '\\';
#else
constexpr char separator = '/';
#endif

// A version control system's own folder; git's worktrees and submodules
// keep a .git file, naming the folder, instead.
bool isRepositoryMetadata(const DirectoryEntry& entry) {
    constexpr std::string_view folders[] = {".git", ".hg", ".svn", ".bzr", "_darcs", "CVS"};
    const bool folder =
        std::find(std::begin(folders), std::end(folders), entry.name) != std::end(folders);
    return (folder && entry.kind == FileKind::directory) || entry.name == ".git";
}

// A git repository's own folder under any name, as git itself tells one: a
// HEAD file, and objects and refs folders. Bare repositories and mirrors
// (NAME.git) are such, and so is a separate git folder.
bool isGitDirectory(const std::vector<DirectoryEntry>& entries) {
    const auto holds = [&](std::string_view name, FileKind kind) {
        return std::any_of(entries.begin(), entries.end(), [&](const DirectoryEntry& entry) {
            return entry.name == name && entry.kind == kind;
        });
    };
    return holds("HEAD", FileKind::regular) && holds("objects", FileKind::directory) &&
           holds("refs", FileKind::directory);
}

constexpr const char* passedOverRepository =
    "repository metadata, passed over (name it to convert what it holds)";

std::string joined(const std::string& directory, const std::string& name) {
    if (!directory.empty() && (directory.back() == '/' || directory.back() == separator)) {
        return directory + name;
    }
    return directory + separator + name;
}

class Lister {
public:
    Lister(FileSystem& files, bool recursive) : files_(files), recursive_(recursive) {}

    void addNamed(const std::string& name) {
        if (name == "-") {
            list_.inputs.push_back({name, true});
            return;
        }
        FileKind kind = FileKind::other;
        std::string followed;
        SystemError error = files_.resolveLink(name, followed);
        if (error == 0) {
            error = files_.kindOf(followed, kind);
        }
        if (error != 0) {
            refuse(name, files_.describe(error));
        } else if (kind == FileKind::regular) {
            addFile(name, followed);
        } else if (kind == FileKind::directory && recursive_) {
            addTree(name, true);
        } else if (kind == FileKind::directory) {
            refuse(name, "is a directory (--recursive converts the files under it)");
        } else {
            refuse(name, "not a regular file");
        }
    }

    InputList take() { return std::move(list_); }

private:
    // In the order of the names, which is the same on every run.
    // A repository's folder found under a directory is passed over; one
    // named is entered.
    void addTree(const std::string& directory, bool named) {
        std::vector<DirectoryEntry> entries;
        if (const SystemError error = files_.listDirectory(directory, entries); error != 0) {
            refuse(directory, files_.describe(error));
            return;
        }
        if (!named && isGitDirectory(entries)) {
            passOver(directory, passedOverRepository);
            return;
        }
        std::sort(entries.begin(), entries.end(),
                  [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
        for (const DirectoryEntry& entry : entries) {
            const std::string path = joined(directory, entry.name);
            if (isRepositoryMetadata(entry)) {
                passOver(path, passedOverRepository);
            } else if (entry.kind == FileKind::directory) {
                addTree(path, false);
            } else if (entry.kind == FileKind::regular && !isTemporaryName(entry.name)) {
                addFile(path, path);
            }
        }
    }

    void addFile(const std::string& name, const std::string& followed) {
        FileIdentity identity;
        if (files_.identify(followed, identity) == 0 && !seen_.insert(identity).second) {
            return;
        }
        list_.inputs.push_back({name, false});
    }

    void refuse(const std::string& name, std::string reason) {
        list_.refusals.push_back({list_.inputs.size(), {name, std::move(reason)}});
    }

    void passOver(const std::string& name, std::string reason) {
        list_.refusals.push_back({list_.inputs.size(), {name, std::move(reason), false}});
    }

    struct IdentityOrder {
        bool operator()(const FileIdentity& a, const FileIdentity& b) const {
            return std::pair(a.volume, a.object) < std::pair(b.volume, b.object);
        }
    };

    FileSystem& files_;
    bool recursive_;
    InputList list_;
    std::set<FileIdentity, IdentityOrder> seen_;
};

}  // namespace

InputList listInputs(FileSystem& files, const std::vector<std::string>& names, bool recursive) {
    Lister lister(files, recursive);
    for (const std::string& name : names) {
        lister.addNamed(name);
    }
    return lister.take();
}

}  // namespace retrotext
