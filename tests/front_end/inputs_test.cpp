// The files that a command line names, listed on the machine's own file
// system: refusals in their places, and each file once however it is named.

#include "front_end/inputs.h"

#include <gtest/gtest.h>

#include <filesystem>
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

// So that messages come in the order of the command line, a refusal stands
// before the input named after it.
TEST(ListInputs, PlacesEachRefusalBeforeTheInputsNamedAfterIt) {
    testing::TempDir dir;
    writeFile("a", "a");
    writeFile("b", "b");
    fs::create_directory("folder");
    const InputList list =
        listInputs(nativeFileSystem(), {"missing", "a", "folder", "-", "gone", "b"}, false);
    EXPECT_EQ(namesOf(list), (std::vector<std::string>{"a", "(standard input)", "b"}));
    EXPECT_EQ(refusalsOf(list), (std::vector<std::string>{"0 missing", "1 folder", "2 gone"}));
    ASSERT_EQ(list.refusals.size(), 3u);
    EXPECT_EQ(list.refusals[1].refusal.reason,
              "is a directory (--recursive converts the files under it)");
    EXPECT_TRUE(listInputs(nativeFileSystem(), {"missing"}, false).inputs.empty());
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
    const InputList list = listInputs(nativeFileSystem(), names, true);
    EXPECT_EQ(namesOf(list), (std::vector<std::string>{"tree/b", "hard"}));
    EXPECT_TRUE(list.refusals.empty());
}

}  // namespace
}  // namespace retrotext
