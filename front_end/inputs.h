#pragma once

#include <optional>
#include <string>
#include <vector>

#include "front_end/name_glob.h"
#include "front_end/quoted_name.h"
#include "io/file_system.h"
#include "io/location.h"

namespace retrotext {

// One file to convert or check, or standard input.
struct Input {
    std::string name;  // as named on the command line, or found under a directory
    bool isStandardInput = false;
    Location location{};  // where it is, but for standard input
    // Its size as it was listed, for the progress line; none for standard
    // input, or where it could not be had.
    std::optional<std::uint64_t> size{};
};

// A name that is no file to convert, with why, in the order named: refused,
// which is a failure, or passed over on purpose, which --verbose tells of.
struct Refusal {
    std::string name;
    std::string reason;
    bool failure = true;
};

struct InputList {
    std::vector<Input> inputs;
    // Where a refusal stands among the inputs: before inputs[before].
    struct Placed {
        std::size_t before;
        Refusal refusal;
    };
    std::vector<Placed> refusals;
};

// What decides which files a listing takes.
struct ListingRules {
    bool recursive = false;
    // The suffix of the backups that the run makes, where it makes them.
    std::optional<std::string> backupSuffix;
    // The files of the run's own standard input and output, which are not
    // to be converted in place; none where that is not to be feared.
    std::optional<FileIdentity> standardInput;
    std::optional<FileIdentity> standardOutput;
    // --include and --exclude, in their order, and --exclude-dir's globs.
    std::vector<FileGlob> fileGlobs;
    std::vector<std::string> excludedFolders;
    // What the names of other files in a reason are shown in.
    CharacterSet nameCharacters = CharacterSet::ascii;
    // Whether each file's size is wanted (for a progress line): one more
    // look at each file, which a run that shows none does without.
    bool sizes = false;
};

// The inputs that the command line names, in its order:
// - "-" is standard input;
// - a symbolic link named is followed;
// - a directory gives the regular files under it, in the order of their
//   names, where `recursive` says so, and is refused otherwise; passed over
//   in it are symbolic links and temporary files left by a killed run,
//   silently; and with a note, where backups are made, the backups, other
//   kinds of file, a version control system's own folders, .git, .hg,
//   .svn, .bzr, _darcs and CVS, git's .git file, and a git repository's
//   folder under any other name (a bare one): what they hold must not
//   change; and with a note, the files and folders that the globs leave
//   out; a directory named is entered whatever it is;
// - a file that the globs leave out is passed over with a note, named or
//   found, as grep passes it over: the last glob of --include and
//   --exclude that matches decides, and where none does, the file is left
//   out where the first is an --include. A file found is matched by its
//   own name, a file named by each ending of its path that follows a
//   separator, its whole path too ("src/a.pas", "a.pas"). A folder found
//   whose name matches a glob of --exclude-dir is not walked; a directory
//   named is never left out, unlike grep's: it is where the walk starts,
//   and "." would match ".*";
// - a FIFO, device or socket, and a name that cannot be looked at, are
//   refused with the reason;
// - a file named twice, under any name or link, counts once, where it first
//   stands, so that no two jobs ever convert the same file;
// - a file whose backup would take an earlier file's name, or that is an
//   earlier file's backup, is refused, and so is a file that is one of the
//   run's own streams;
// - each file's size is taken as it is listed, where `sizes` asks for it.
InputList listInputs(FileSystem& files, const std::vector<std::string>& names,
                     const ListingRules& rules);

}  // namespace retrotext
