#pragma once

#include <string>
#include <vector>

#include "io/file_system.h"

namespace retrotext {

// One file to convert or check, or standard input.
struct Input {
    std::string name;  // as named on the command line, or found under a directory
    bool isStandardInput = false;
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

// The inputs that the command line names, in its order:
// - "-" is standard input;
// - a symbolic link named is followed;
// - a directory gives the regular files under it, in the order of their
//   names, where `recursive` says so (symbolic links, other kinds of file
//   and temporary files left by a killed run are passed over in it, and so
//   are a version control system's own folders, .git, .hg, .svn, .bzr,
//   _darcs and CVS, git's .git file, and a git repository's folder under any
//   other name (a bare one), with a note: what they hold must not change),
//   and is refused otherwise; a directory named is entered whatever it is;
// - a FIFO, device or socket, and a name that cannot be looked at, are
//   refused with the reason;
// - a file named twice, under any name or link, counts once, where it first
//   stands, so that no two jobs ever convert the same file.
InputList listInputs(FileSystem& files, const std::vector<std::string>& names, bool recursive);

}  // namespace retrotext
