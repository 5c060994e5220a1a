// The files that a command line names, listed on the machine's own file
// system: refusals in their places, and each file once however it is named.

#include "front_end/inputs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "io/native_file_system.h"
#include "support/temp_dir.h"

namespace retrotext {
namespace {

namespace fs = std::filesystem;
using testing::writeFile;

std::vector<std::string> namesOf(const InputList& list) {
    std::vector<std::string> names;
    for (const Input& input : list.inputs) {
        names.push_back(input.isStandardInput ? "(standard input)" : input.name);
    }
    return names;
}

std::vector<std::string> refusalsOf(const InputList& list) {
    std::vector<std::string> refusals;
    for (const InputList::Placed& placed : list.refusals) {
        refusals.push_back(std::to_string(placed.before) + " " + placed.refusal.name);
    }
    return refusals;
}

ListingRules walking(bool recursive) {
    ListingRules rules;
    rules.recursive = recursive;
    return rules;
}

// So that messages come in the order of the command line, a refusal stands
// before the input named after it.
TEST(ListInputs, PlacesEachRefusalBeforeTheInputsNamedAfterIt) {
    testing::TempDir dir;
    writeFile("a", "a");
    writeFile("b", "b");
    fs::create_directory("folder");
    const InputList list = listInputs(nativeFileSystem(),
                                      {"missing", "a", "folder", "-", "gone", "b"}, walking(false));
    EXPECT_EQ(namesOf(list), (std::vector<std::string>{"a", "(standard input)", "b"}));
    EXPECT_EQ(refusalsOf(list), (std::vector<std::string>{"0 missing", "1 folder", "2 gone"}));
    ASSERT_EQ(list.refusals.size(), 3u);
    EXPECT_EQ(list.refusals[1].refusal.reason,
              "is a directory (--recursive converts the files under it)");
    EXPECT_TRUE(listInputs(nativeFileSystem(), {"missing"}, walking(false)).inputs.empty());
}

// No two jobs may convert one file at once: a further name, a hard link, a
// symbolic link or the file found under a directory counts where the file
// first stands.
TEST(ListInputs, CountsAFileNamedTwiceUnderAnyNameOnceWhereItFirstStands) {
    testing::TempDir dir;
    fs::create_directory("tree");
    writeFile("tree/a", "a");
    writeFile("tree/b", "b");
    fs::create_hard_link("tree/a", "hard");
    std::vector<std::string> names{"tree/b", "hard", "./tree/a", "tree"};
#if !defined(_WIN32)
    fs::create_symlink("tree/b", "soft");
    names.push_back("soft");
#endif
    const InputList list = listInputs(nativeFileSystem(), names, walking(true));
    EXPECT_EQ(namesOf(list), (std::vector<std::string>{"tree/b", "hard"}));
    EXPECT_TRUE(list.refusals.empty());
}

// The progress line's total: each file's own size, a named link's that of
// the file it leads to, and none for standard input.
TEST(ListInputs, TakesEachFilesSizeAsItIsListedWhereAskedTo) {
    testing::TempDir dir;
    fs::create_directory("tree");
    writeFile("tree/inner", "12345");
    writeFile("named", "abc");
    std::vector<std::string> names{"tree", "-", "named"};
    std::vector<std::optional<std::uint64_t>> sizes{5, std::nullopt, 3};
#if !defined(_WIN32)
    fs::create_directory("other");
    writeFile("other/target", "1234567");
    fs::create_symlink("other/target", "link");
    names.push_back("link");
    sizes.push_back(7);
#endif
    const auto listedSizes = [&](bool wanted) {
        ListingRules rules = walking(true);
        rules.sizes = wanted;
        std::vector<std::optional<std::uint64_t>> listed;
        for (const Input& input : listInputs(nativeFileSystem(), names, rules).inputs) {
            listed.push_back(input.size);
        }
        return listed;
    };
    EXPECT_EQ(listedSizes(true), sizes);
    EXPECT_EQ(listedSizes(false),
              std::vector<std::optional<std::uint64_t>>(sizes.size(), std::nullopt));
}

// What a version control system keeps must not change: its folders (and
// git's .git file) are passed over in a tree, with a note that is no
// failure, but entered where named.
TEST(ListInputs, PassesOverRepositoryMetadataInATreeButEntersItWhereNamed) {
    testing::TempDir dir;
    for (const char* folder : {".git", ".hg", ".svn", ".bzr", "_darcs", "CVS"}) {
        fs::create_directories(fs::path("work") / folder);
        writeFile((fs::path("work") / folder / "config").string(), "text");
    }
    fs::create_directories("work/module");
    writeFile("work/module/.git", "gitdir: ../.git/modules/module\n");
    writeFile("work/module/a.txt", "a");
    writeFile("work/module/CVS", "a file of that name, not a folder");
    const InputList list = listInputs(nativeFileSystem(), {"work"}, walking(true));
    const std::string separator(1, static_cast<char>(fs::path::preferred_separator));
    const std::string module = "work" + separator + "module" + separator;
    EXPECT_EQ(namesOf(list), (std::vector<std::string>{module + "CVS", module + "a.txt"}));
    std::vector<std::string> passedOver;
    for (const InputList::Placed& placed : list.refusals) {
        EXPECT_FALSE(placed.refusal.failure) << placed.refusal.name;
        passedOver.push_back(placed.refusal.name);
    }
    std::vector<std::string> expected;
    for (const char* name : {".bzr", ".git", ".hg", ".svn", "CVS", "_darcs"}) {
        expected.push_back("work" + separator + name);
    }
    expected.push_back(module + ".git");
    EXPECT_EQ(passedOver, expected);
    EXPECT_EQ(namesOf(listInputs(nativeFileSystem(), {"work/.git"}, walking(true))),
              (std::vector<std::string>{"work/.git" + separator + "config"}));
}

// A bare repository has no .git: it is told by git's own marks, a HEAD file
// beside objects and refs folders; a folder that holds only some of them is
// the user's.
TEST(ListInputs, PassesOverABareRepositoryByWhatItHolds) {
    testing::TempDir dir;
    for (const char* repository : {"tree/project.git", "tree/notes"}) {
        fs::create_directories(fs::path(repository) / "objects");
        writeFile((fs::path(repository) / "HEAD").string(), "ref: refs/heads/main\n");
    }
    fs::create_directories("tree/project.git/refs");
    const InputList list = listInputs(nativeFileSystem(), {"tree"}, walking(true));
    const std::string separator(1, static_cast<char>(fs::path::preferred_separator));
    EXPECT_EQ(namesOf(list),
              (std::vector<std::string>{"tree" + separator + "notes" + separator + "HEAD"}));
    ASSERT_EQ(list.refusals.size(), 1u);
    EXPECT_EQ(list.refusals[0].refusal.name, "tree" + separator + "project.git");
    EXPECT_FALSE(list.refusals[0].refusal.failure);
    EXPECT_EQ(listInputs(nativeFileSystem(), {"tree/project.git"}, walking(true)).inputs.size(),
              1u);
}

// The names as a listing gives them, with '/' between folders on every
// platform.
std::vector<std::string> withSlashes(std::vector<std::string> names) {
    for (std::string& name : names) {
        std::replace(name.begin(), name.end(), '\\', '/');
    }
    return names;
}

struct Selection {
    const char* what;
    std::vector<FileGlob> fileGlobs;
    std::vector<std::string> excludedFolders;
    std::vector<std::string> named;
    std::vector<std::string> listed;
    std::vector<std::string> passedOver;
};

// grep's rules: the last of --include and --exclude that matches decides,
// and where none does, the first decides; a file found is matched by its
// name, a file named by its path's endings too; a folder found is left out
// by --exclude-dir, a directory named never.
TEST(ListInputs, TakesTheFilesThatTheGlobsSelect) {
    testing::TempDir dir;
    fs::create_directories("top/src/skip");
    fs::create_directories("top/build");
    for (const char* file : {"top/a.pas", "top/c.txt", "top/notes.bak", "top/src/d.pas",
                             "top/src/skip/e.pas", "top/build/f.pas"}) {
        writeFile(file, "text");
    }
    const std::vector<std::string> all{"top/a.pas",     "top/build/f.pas", "top/c.txt",
                                       "top/notes.bak", "top/src/d.pas",   "top/src/skip/e.pas"};
    const FileGlob pas{true, "*.pas"};
    const FileGlob notD{false, "d*"};
    const Selection selections[] = {
        {"no globs", {}, {}, {"top"}, all, {}},
        {"an include",
         {pas},
         {},
         {"top"},
         {"top/a.pas", "top/build/f.pas", "top/src/d.pas", "top/src/skip/e.pas"},
         {"top/c.txt", "top/notes.bak"}},
        {"an exclude",
         {{false, "*.bak"}},
         {},
         {"top"},
         {"top/a.pas", "top/build/f.pas", "top/c.txt", "top/src/d.pas", "top/src/skip/e.pas"},
         {"top/notes.bak"}},
        {"the last that matches decides for the exclude",
         {pas, notD},
         {},
         {"top"},
         {"top/a.pas", "top/build/f.pas", "top/src/skip/e.pas"},
         {"top/c.txt", "top/notes.bak", "top/src/d.pas"}},
        {"the last that matches decides for the include", {notD, pas}, {}, {"top"}, all, {}},
        {"excluded folders, at any depth",
         {},
         {"skip", "b*"},
         {"top"},
         {"top/a.pas", "top/c.txt", "top/notes.bak", "top/src/d.pas"},
         {"top/build", "top/src/skip"}},
        {"a directory named is walked whatever its name",
         {},
         {"top", "src"},
         {"top/src"},
         {"top/src/d.pas", "top/src/skip/e.pas"},
         {}},
        {"a file named, by the endings of its path",
         {{false, "src/*.pas"}, {false, "op/a.pas"}},
         {},
         {"top/a.pas", "top/src/d.pas", "top/src/skip/e.pas", "./top/c.txt"},
         {"top/a.pas", "./top/c.txt"},
         {"top/src/d.pas", "top/src/skip/e.pas"}},
        {"an include on files named",
         {pas},
         {},
         {"top/c.txt", "top/a.pas"},
         {"top/a.pas"},
         {"top/c.txt"}},
    };
    for (const Selection& selection : selections) {
        SCOPED_TRACE(selection.what);
        ListingRules rules = walking(true);
        rules.fileGlobs = selection.fileGlobs;
        rules.excludedFolders = selection.excludedFolders;
        const InputList list = listInputs(nativeFileSystem(), selection.named, rules);
        EXPECT_EQ(withSlashes(namesOf(list)), selection.listed);
        std::vector<std::string> passedOver;
        for (const InputList::Placed& placed : list.refusals) {
            EXPECT_FALSE(placed.refusal.failure) << placed.refusal.name;
            passedOver.push_back(placed.refusal.name);
        }
        EXPECT_EQ(withSlashes(passedOver), selection.passedOver);
    }
}

}  // namespace
}  // namespace retrotext
