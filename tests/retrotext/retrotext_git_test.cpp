// retrotext run end to end over a real git repository: its work tree is
// converted around the .git folder, which keeps every byte, so that git still
// finds each object whole; named, the folder is entered, and its objects,
// loose and packed, are told binary and left as they are.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "retrotext/retrotext.h"
#include "support/temp_dir.h"

extern char** environ;

namespace retrotext::endtoend {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;
using namespace std::string_literals;

// git kept from the machine's and the user's settings and given fixed names
// and dates, so that every run makes the same objects: those of the nth
// commit are dated n minutes after the first.
ChildResult git(const std::vector<std::string>& arguments, int minute = 0,
                const std::string& input = "") {
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string entry = *variable;
        if (!entry.starts_with("GIT_") && !entry.starts_with("HOME=") &&
            !entry.starts_with("XDG_CONFIG_HOME=")) {
            environment.push_back(entry);
        }
    }
    const std::string date = std::to_string(1'700'000'000 + 60 * minute) + " +0000";
    for (const std::string& entry :
         {"HOME=" + fs::current_path().string(), "GIT_CONFIG_NOSYSTEM=1"s,
          "GIT_AUTHOR_NAME=Ann Author"s, "GIT_AUTHOR_EMAIL=ann@example.org"s,
          "GIT_COMMITTER_NAME=Cy Committer"s, "GIT_COMMITTER_EMAIL=cy@example.org"s,
          "GIT_AUTHOR_DATE=" + date, "GIT_COMMITTER_DATE=" + date}) {
        environment.push_back(entry);
    }
    // Built before the fork, so that the child only points at them.
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::vector<char*> argv{const_cast<char*>("git")};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    return testing::runInChild(
        [&] {
            environ = envp.data();
            ::execvp("git", argv.data());
            ::_exit(127);
        },
        {.input = input});
}

bool haveGit() {
    return git({"--version"}).exitStatus == 0;
}

// The work tree's text after the nth commit: LF line ends throughout, a few
// folders, files new in each commit and some edited in many, one with tabs
// and one with bare CRs, which dos text keeps.
void edit(int n, std::map<std::string, std::string>& tree) {
    const std::string line = "line of commit " + std::to_string(n) + "\n";
    if (n == 1) {
        tree[".gitignore"] = "build/\n*.o\n";
        tree["src/main.c"] = "int main(void) {\n    return 0;\n}\n";
    }
    tree["README.md"] += line;
    if (n % 3 == 0) {
        tree["src/main.c"] = "/* revision " + std::to_string(n) + " */\n" + tree["src/main.c"];
    }
    const char* const folders[] = {"src/util", "doc", "data/tables"};
    tree[std::string(folders[n % 3]) + "/part-" + std::to_string(n) + ".txt"] =
        line + "and a second\n";
    if (n == 5 || n == 45) {
        tree["doc/tabbed.txt"] += "name\tvalue\t" + std::to_string(n) + "\n";
    }
    if (n == 12 || n == 52) {
        tree["doc/old/mixed.txt"] += "kept\rbare CR of " + std::to_string(n) + "\n";
    }
}

// A repository in `work` with 60 commits, an annotated tag and gc held off:
// the first 40 commits' objects packed, the last 20's and the tag loose. The
// work tree's files and their text.
std::map<std::string, std::string> makeRepository() {
    const auto ok = [](const ChildResult& result) {
        EXPECT_EQ(result.exitStatus, 0) << result.errors;
    };
    ok(git({"init", "-q", "-b", "main", "work"}));
    ok(git({"-C", "work", "config", "core.autocrlf", "false"}));
    ok(git({"-C", "work", "config", "gc.auto", "0"}));
    std::map<std::string, std::string> tree;
    for (int n = 1; n <= 60; ++n) {
        edit(n, tree);
        for (const auto& [name, text] : tree) {
            fs::create_directories(fs::path("work/" + name).parent_path());
            writeFile("work/" + name, text);
        }
        ok(git({"-C", "work", "add", "-A"}, n));
        ok(git({"-C", "work", "commit", "-q", "-m", "Commit " + std::to_string(n)}, n));
        if (n == 40) {
            ok(git({"-C", "work", "repack", "-d", "-q"}, n));
        }
    }
    ok(git({"-C", "work", "tag", "-a", "v1.0", "-m", "Release 1.0"}, 61));
    return tree;
}

// Every regular file under the folder, by its path, with its bytes.
std::map<std::string, std::string> filesUnder(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[entry.path().generic_string()] = readFile(entry.path());
        }
    }
    return files;
}

std::vector<std::string> pathsMatching(const std::map<std::string, std::string>& files,
                                       const std::string& pattern) {
    std::vector<std::string> paths;
    for (const auto& [path, bytes] : files) {
        if (std::regex_match(path, std::regex(pattern))) {
            paths.push_back(path);
        }
    }
    return paths;
}

std::vector<std::string> looseObjects(const std::map<std::string, std::string>& files) {
    return pathsMatching(files, "work/\\.git/objects/[0-9a-f]{2}/[0-9a-f]{38}");
}

// The kinds of the loose objects, as git tells them.
std::set<std::string> kindsOf(const std::vector<std::string>& objects) {
    std::string names;
    for (const std::string& path : objects) {
        const std::string tail = path.substr(path.size() - 41);
        names += tail.substr(0, 2) + tail.substr(3) + "\n";
    }
    const ChildResult result = git({"-C", "work", "cat-file", "--batch-check"}, 0, names);
    EXPECT_EQ(result.exitStatus, 0) << result.errors;
    std::set<std::string> kinds;
    std::istringstream lines(result.output);
    for (std::string id, kind, size; lines >> id >> kind >> size;) {
        kinds.insert(kind);
    }
    return kinds;
}

// The paths that are new, gone or changed.
std::vector<std::string> changes(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after) {
    std::set<std::string> paths;
    for (const auto* files : {&before, &after}) {
        for (const auto& [path, bytes] : *files) {
            paths.insert(path);
        }
    }
    std::vector<std::string> changed;
    for (const std::string& path : paths) {
        if (!before.contains(path) || !after.contains(path) || before.at(path) != after.at(path)) {
            changed.push_back(path);
        }
    }
    return changed;
}

// --check's lines by the name of their file.
std::map<std::string, std::string> checkLines(const std::string& output) {
    std::map<std::string, std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        const std::size_t colon = line.find(": ");
        lines[line.substr(0, colon)] = colon == std::string::npos ? "" : line.substr(colon + 2);
    }
    return lines;
}

void expectFsckFindsNoFault(const std::string& repository = "work") {
    const ChildResult fsck = git({"-C", repository, "fsck", "--strict"});
    EXPECT_EQ(fsck.exitStatus, 0);
    const std::regex fault("error|corrupt|missing", std::regex::icase);
    EXPECT_FALSE(std::regex_search(fsck.output + fsck.errors, fault)) << fsck.output << fsck.errors;
}

std::string withCrLf(const std::string& text) {
    return std::regex_replace(text, std::regex("\n"), "\r\n");
}

std::vector<std::string> sortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line + "\n");
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

class GitRepository : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveGit()) {
            GTEST_SKIP() << "git cannot be run (scripts/packages installs it)";
        }
        tree_ = makeRepository();
        metadata_ = filesUnder("work/.git");
        // What the tests below are about: objects of every kind loose, and a pack.
        ASSERT_EQ(kindsOf(looseObjects(metadata_)),
                  (std::set<std::string>{"blob", "commit", "tag", "tree"}));
        ASSERT_FALSE(pathsMatching(metadata_, ".*/objects/pack/pack-[0-9a-f]{40}\\.pack").empty());
    }

    testing::TempDir dir_;
    std::map<std::string, std::string> tree_;      // LF text, by name in the work tree
    std::map<std::string, std::string> metadata_;  // all of .git as git left it
};

TEST_F(GitRepository, WorkTreeConvertedAroundItsMetadataWhichKeepsEveryByte) {
    const ChildResult result = runRetrotext({"-v", "-r", "--to=dos", "work"});
    EXPECT_EQ(result.exitStatus, 0);
    std::string messages = message("work/.git",
                                   "repository metadata, passed over (name it to convert what "
                                   "it holds)");
    for (const auto& [name, text] : tree_) {
        messages += message(
            "work/" + name,
            "unix -> dos: " + std::to_string(std::ranges::count(text, '\n')) + " LF to CR LF");
        EXPECT_EQ(readFile("work/" + name), withCrLf(text)) << name;
    }
    messages += summary(std::to_string(tree_.size()) +
                        " converted, 0 already dos, 1 passed over, 0 failed");
    EXPECT_EQ(sortedLines(result.errors), sortedLines(messages));
    EXPECT_EQ(changes(metadata_, filesUnder("work/.git")), std::vector<std::string>{});
    expectFsckFindsNoFault();
}

TEST_F(GitRepository, NamedMetadataIsEnteredAndItsObjectsAreBinaryLeftAsTheyAre) {
    const ChildResult check = runRetrotext({"--check", "-r", "work/.git"});
    EXPECT_EQ(check.exitStatus, 0) << check.errors;
    std::map<std::string, std::string> described = checkLines(check.output);
    EXPECT_EQ(described.size(), metadata_.size());
    for (const auto& [path, bytes] : metadata_) {
        EXPECT_TRUE(described.contains(path)) << path;
    }
    for (const std::string& object : looseObjects(metadata_)) {
        EXPECT_EQ(described[object], "binary (zlib data)") << object;
    }
    for (const std::string& pack :
         pathsMatching(metadata_, ".*/objects/pack/pack-[0-9a-f]{40}\\.(pack|idx)")) {
        EXPECT_TRUE(described[pack].starts_with("binary (")) << pack << ": " << described[pack];
    }

    EXPECT_EQ(runRetrotext({"-r", "--to=unix", "work/.git/objects"}).exitStatus, 0);
    EXPECT_EQ(changes(metadata_, filesUnder("work/.git")), std::vector<std::string>{});
    expectFsckFindsNoFault();
}

// A bare repository, as a server or a mirror keeps one, has no .git of its
// own: it is told by what git keeps, and passed over all the same.
TEST_F(GitRepository, BareCloneUnderATreeIsPassedOverWhole) {
    ASSERT_EQ(git({"clone", "-q", "--bare", "work", "mirrors/work.git"}).exitStatus, 0);
    const std::map<std::string, std::string> bare = filesUnder("mirrors/work.git");
    const ChildResult result = runRetrotext({"-v", "-r", "--to=dos", "mirrors"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.errors, message("mirrors/work.git",
                                     "repository metadata, passed over (name "
                                     "it to convert what it holds)"));
    EXPECT_EQ(changes(bare, filesUnder("mirrors/work.git")), std::vector<std::string>{});
    expectFsckFindsNoFault("mirrors/work.git");
}

}  // namespace
}  // namespace retrotext::endtoend
