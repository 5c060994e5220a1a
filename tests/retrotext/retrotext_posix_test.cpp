// retrotext run end to end on what only POSIX systems have: FIFOs, file-size
// limits, inodes and times, modes, owners and ACLs, symbolic and hard links,
// closed descriptors and terminals.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "retrotext/retrotext.h"
#include "support/posix_modes.h"
#include "support/temp_dir.h"

namespace retrotext::endtoend {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

// The names in the current directory, hidden ones too.
std::set<std::string> namesHere() {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// A file that cannot be converted, or is skipped, is one message in its
// turn: the others are converted all the same.
TEST(ManyFiles, SomeFailingGiveOneMessageEachInTheirOrderAndTheOthersAreConverted) {
    using namespace std::string_literals;
    testing::TempDir dir;
    writeFile("first.txt", "1\n");
    fs::create_directory("folder");
    ASSERT_EQ(::mkfifo("fifo", 0644), 0);
    writeFile("image", "GIF\0\n"s);
    const std::string big(5000, '\n');
    writeFile("big.txt", big);  // twice as long as dos text: past the limit
    writeFile("last.txt", "2\n");
    const ChildResult result = testing::runProgramWithFileSizeLimit(
        retrotextPath(),
        {"--to=dos", "first.txt", "folder", "fifo", "image", "big.txt", "missing", "last.txt"},
        8192);
    EXPECT_EQ(result.errors,
              message("folder", "is a directory (--recursive converts the files under it)") +
                  message("fifo", "not a regular file") + binarySkipped("image") +
                  message("big.txt", "File too large") +
                  message("missing", "No such file or directory"));
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(readFile("first.txt"), "1\r\n");
    EXPECT_EQ(readFile("last.txt"), "2\r\n");
    EXPECT_EQ(readFile("big.txt"), big);
    EXPECT_EQ(namesHere(), (std::set<std::string>{"first.txt", "folder", "fifo", "image", "big.txt",
                                                  "last.txt"}));
}

// A filter is told the format by the first block of its input, all of it,
// however the writer's pieces come: the same bytes make the same result.
TEST(Filter, ReadsTheWholeFirstBlockHoweverThePiecesCome) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string text;
        std::string converted;  // to unix
        std::string errors;
    };
    const Case cases[] = {
        {"CpmTextBeginningWithALf", "one\ntwo\r\n\x1Ajunk", "one\ntwo\n", ""},
        {"BinaryBeginningWithText", "GIF\0\n"s, "", binarySkipped("standard input")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        const ChildResult whole = filter({"--to=unix"}, c.text);
        const ChildResult inPieces =
            runRetrotext({"--to=unix"}, {.input = c.text, .inputPauses = {1, 4}});
        for (const ChildResult* result : {&whole, &inPieces}) {
            EXPECT_EQ(result->output, c.converted);
            EXPECT_EQ(result->errors, c.errors);
            EXPECT_EQ(result->exitStatus, 0);
        }
    }
}

// Standard output that is closed or full loses what a filter or --check is
// for: that is said, and the run ends with 1.
TEST(StandardOutput, ThatCannotBeWrittenIsSaidAndEndsWith1) {
    testing::TempDir dir;
    writeFile("text", "a\n");
    const struct {
        const char* redirection;
        const char* reason;
    } outputs[] = {{">&-", "Bad file descriptor"}, {">/dev/full", "No space left on device"}};
    for (const auto& output : outputs) {
        for (const char* arguments : {"--to=dos", "--to=dos -o -", "--check text", "--help"}) {
            SCOPED_TRACE(std::string(arguments) + " " + output.redirection);
            const ChildResult result = testing::runProgram(
                "/bin/sh",
                {"-c", std::string("exec \"$0\" ") + arguments + " " + output.redirection,
                 retrotextPath()},
                {.input = "a\nb\n"});
            EXPECT_EQ(result.errors, message("standard output", output.reason));
            EXPECT_EQ(result.exitStatus, 1);
        }
    }
    EXPECT_EQ(readFile("text"), "a\n");
}

}  // namespace
}  // namespace retrotext::endtoend
