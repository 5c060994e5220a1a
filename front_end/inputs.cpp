#include "front_end/inputs.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>

#include "io/temporary_names.h"

namespace retrotext {
namespace {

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
constexpr const char* passedOverBackup = "a backup, passed over (name it to convert it)";
constexpr const char* passedOverSpecial = "not a regular file; passed over";

// The names a file named on the command line goes by for the globs: its
// path, and each ending of it that starts right after a separator.
std::vector<std::string_view> endingsOf(std::string_view path) {
    std::vector<std::string_view> endings{path};
    for (std::size_t at = 1; at < path.size(); ++at) {
        if (isSeparator(path[at - 1]) && !isSeparator(path[at])) {
            endings.push_back(path.substr(at));
        }
    }
    return endings;
}

bool anyMatches(std::string_view glob, const std::vector<std::string_view>& names) {
    return std::any_of(names.begin(), names.end(),
                       [&](std::string_view name) { return globMatches(glob, name); });
}

// The glob of --include or --exclude that decides for a file: the last that
// matches one of its names; none where none does.
const FileGlob* decidingGlob(const std::vector<FileGlob>& globs,
                             const std::vector<std::string_view>& names) {
    const auto last = std::find_if(globs.rbegin(), globs.rend(), [&](const FileGlob& glob) {
        return anyMatches(glob.glob, names);
    });
    return last == globs.rend() ? nullptr : &*last;
}

bool endsWith(const std::string& name, const std::optional<std::string>& suffix) {
    return suffix && !suffix->empty() && name.size() > suffix->size() &&
           name.compare(name.size() - suffix->size(), suffix->size(), *suffix) == 0;
}

class Lister {
public:
    Lister(FileSystem& files, const ListingRules& rules) : files_(files), rules_(rules) {}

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
            if (const std::string why = whyLeftOut(endingsOf(name)); !why.empty()) {
                passOver(name, why);
                return;
            }
            addNamedFile(name, followed);
        } else if (kind == FileKind::directory && rules_.recursive) {
            addNamedTree(name);
        } else if (kind == FileKind::directory) {
            refuse(name, "is a directory (--recursive converts the files under it)");
        } else {
            refuse(name, "not a regular file");
        }
    }

    InputList take() { return std::move(list_); }

private:
    // Found again in its directory, which is found by its path.
    void addNamedFile(const std::string& name, const std::string& followed) {
        Location location{directoryOf(followed), {}, {}, lastNameOf(followed), {}};
        SystemError error = files_.identify(pathOrHere(location.start), location.startIdentity);
        if (error == 0) {
            error = files_.identify(followed, location.identity);
        }
        if (error != 0) {
            refuse(name, files_.describe(error));
            return;
        }
        addFile(name, std::move(location), sizeAt(followed));
    }

    void addNamedTree(const std::string& name) {
        Directory directory;
        SystemError error = files_.openDirectory(name, directory);
        Location start{name, {}, {}, {}, {}};
        if (error == 0) {
            error = files_.identify(directory.handle, start.startIdentity);
            if (error == 0) {
                addTree(directory, start, true);
            }
            files_.close(directory.handle);
        }
        if (error != 0) {
            refuse(name, files_.describe(error));
        }
    }

    // In the order of the names, which is the same on every run; each folder
    // opened in the one that holds it. A repository's folder found under a
    // directory is passed over; one named is entered.
    void addTree(const Directory& directory, const Location& here, bool named) {
        std::vector<DirectoryEntry> entries;
        if (const SystemError error = files_.listDirectory(directory, entries); error != 0) {
            refuse(directory.path, files_.describe(error));
            return;
        }
        if (!named && isGitDirectory(entries)) {
            passOver(directory.path, passedOverRepository);
            return;
        }
        std::sort(entries.begin(), entries.end(),
                  [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
        for (const DirectoryEntry& entry : entries) {
            addEntry(directory, here, entry);
        }
    }

    void addEntry(const Directory& directory, const Location& here, const DirectoryEntry& entry) {
        const FileName name(directory, entry.name);
        if (isRepositoryMetadata(entry)) {
            passOver(name.path, passedOverRepository);
        } else if (entry.kind == FileKind::directory) {
            if (const std::string why = whyFolderLeftOut(entry.name); !why.empty()) {
                passOver(name.path, why);
                return;
            }
            addFolder(name, here);
        } else if (entry.kind == FileKind::other) {
            passOver(name.path, passedOverSpecial);
        } else if (entry.kind != FileKind::regular || isTemporaryName(entry.name)) {
            return;
        } else if (const std::string why = whyLeftOut({entry.name}); !why.empty()) {
            passOver(name.path, why);
        } else if (endsWith(entry.name, rules_.backupSuffix)) {
            passOver(name.path, passedOverBackup);
        } else {
            Location location = here;
            location.file = entry.name;
            if (const SystemError error = files_.identify(name, location.identity); error != 0) {
                refuse(name.path, files_.describe(error));
                return;
            }
            addFile(name.path, std::move(location), sizeAt(name));
        }
    }

    // Empty where the globs of --include and --exclude take the file.
    std::string whyLeftOut(const std::vector<std::string_view>& names) const {
        if (rules_.fileGlobs.empty()) {
            return {};
        }
        if (const FileGlob* deciding = decidingGlob(rules_.fileGlobs, names)) {
            return deciding->include
                       ? std::string{}
                       : "matched by --exclude=" + shown(deciding->glob) + ", passed over";
        }
        return rules_.fileGlobs.front().include ? "matched by no --include, passed over"
                                                : std::string{};
    }

    std::string whyFolderLeftOut(std::string_view name) const {
        for (const std::string& glob : rules_.excludedFolders) {
            if (globMatches(glob, name)) {
                return "matched by --exclude-dir=" + shown(glob) + ", passed over";
            }
        }
        return {};
    }

    void addFolder(const FileName& name, const Location& here) {
        Directory folder;
        if (const SystemError error = files_.openDirectory(name, folder); error != 0) {
            refuse(name.path, files_.describe(error));
            return;
        }
        Location inside = here;
        inside.folders.push_back(name.inDirectory);
        addTree(folder, inside, false);
        files_.close(folder.handle);
    }

    // A size that cannot be had is no reason to refuse the file, whose
    // conversion tells what is wrong with it.
    std::optional<std::uint64_t> sizeAt(const FileName& file) {
        std::uint64_t bytes = 0;
        if (!rules_.sizes || files_.sizeOf(file, bytes) != 0) {
            return std::nullopt;
        }
        return bytes;
    }

    void addFile(const std::string& name, Location location, std::optional<std::uint64_t> size) {
        if (names_.contains(location.identity)) {
            return;
        }
        if (const std::string clash = clashOf(name, location); !clash.empty()) {
            refuse(name, clash);
            return;
        }
        names_.emplace(location.identity, name);
        list_.inputs.push_back({name, false, std::move(location), size});
    }

    // Why a file must not be converted with the others: it is one of the
    // run's own streams, or its backup and another file's name are one.
    std::string clashOf(const std::string& name, const Location& location) {
        if (rules_.standardInput == location.identity) {
            return "this run's standard input, not converted in place (give it as - to "
                   "convert what it holds)";
        }
        if (rules_.standardOutput == location.identity) {
            return "this run's standard output, not converted in place";
        }
        if (!rules_.backupSuffix) {
            return {};
        }
        if (const auto earlier = backups_.find(location.identity); earlier != backups_.end()) {
            return "the backup of " + shown(earlier->second) +
                   ", which is converted too; left as it is";
        }
        // As the backup is made: beside the file, found by path.
        const std::string backup =
            pathIn(backupDirectoryOf(location), location.file) + *rules_.backupSuffix;
        FileIdentity identity;
        if (files_.identify(backup, identity) == 0) {
            if (const auto taken = names_.find(identity); taken != names_.end()) {
                return "its backup would take the place of " + shown(taken->second) +
                       ", which is converted too; left as it is";
            }
            backups_.emplace(identity, name);
        }
        return {};
    }

    std::string shown(const std::string& name) const {
        return quotedName(name, rules_.nameCharacters);
    }

    static std::string backupDirectoryOf(const Location& location) {
        std::string directory = location.start;
        for (const std::string& folder : location.folders) {
            directory = pathIn(directory, folder);
        }
        return directory;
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
    const ListingRules& rules_;
    InputList list_;
    // The inputs' names, and with backups, the inputs whose backups are
    // there already, by the identity of the file.
    std::map<FileIdentity, std::string, IdentityOrder> names_;
    std::map<FileIdentity, std::string, IdentityOrder> backups_;
};

}  // namespace

InputList listInputs(FileSystem& files, const std::vector<std::string>& names,
                     const ListingRules& rules) {
    Lister lister(files, rules);
    for (const std::string& name : names) {
        lister.addNamed(name);
    }
    return lister.take();
}

}  // namespace retrotext
