// retrotext run end to end on what Windows has its own way: a file replaced
// in place with MoveFileEx, names that ignore letter case, directories
// joined with '\', and standard streams that must pass bytes as they are.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>

#include "retrotext/retrotext.h"
#include "support/temp_dir.h"

namespace retrotext::endtoend {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

TEST(InPlace, ReplacesTheFileKeepingItsAttributesAndTheOriginalAsBackup) {
    testing::TempDir dir;
    writeFile("text.txt", "a\nb\n");
    writeFile("text.txt~", "an older backup");
    ASSERT_TRUE(SetFileAttributesA("text.txt", FILE_ATTRIBUTE_HIDDEN));
    const ChildResult result = runRetrotext({"-b", "--to=dos", "text.txt"});
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(readFile("text.txt"), "a\r\nb\r\n");
    EXPECT_EQ(readFile("text.txt~"), "a\nb\n");
    EXPECT_TRUE(GetFileAttributesA("text.txt") & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(namesHere(), (std::set<std::string>{"text.txt", "text.txt~"}));
}

// One file under names that differ in letter case only is one file: it is
// converted once, and an output so named replaces it.
TEST(Names, InAnyLetterCaseAreOneFile) {
    testing::TempDir dir;
    writeFile("text.txt", "a\r\n");
    const ChildResult once =
        runRetrotext({"-v", "--to=unix", "text.txt", "TEXT.TXT", ".\\Text.Txt"});
    EXPECT_EQ(once.errors, message("text.txt", "dos -> unix: 1 CR LF to LF"));
    EXPECT_EQ(once.exitStatus, 0);
    EXPECT_EQ(readFile("text.txt"), "a\n");
    writeFile("out.txt", "old");
    ASSERT_EQ(runRetrotext({"--to=dos", "-o", "OUT.TXT", "text.txt"}).exitStatus, 0);
    EXPECT_EQ(readFile("out.txt"), "a\r\n");
    // Its own output.
    ASSERT_EQ(runRetrotext({"--to=cpm", "-o", "TEXT.TXT", "text.txt"}).exitStatus, 0);
    EXPECT_EQ(readFile("text.txt"), "a\r\n" + testing::endMarks(125));
    EXPECT_EQ(namesHere().size(), 2u);
}

// No LF made CR LF on the way out, no CR LF made LF on the way in, and no
// ^Z taken for the end of the input.
TEST(Filter, PassesTheBytesOfStandardInputAndOutputAsTheyAre) {
    const struct {
        const char* to;
        std::string in;
        std::string out;
    } cases[] = {
        {"unix", "a\r\nb\r\n", "a\nb\n"},
        {"dos", "a\nb\r\n", "a\r\nb\r\n"},
        {"unix", "a\r\n\x1Ajunk\r\n", "a\n"},
    };
    testing::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        const ChildResult result = filter({std::string("--to=") + c.to}, c.in);
        EXPECT_EQ(result.output, c.out);
        EXPECT_EQ(result.errors, "");
        EXPECT_EQ(result.exitStatus, 0);
        const ChildResult intoFile = filter({std::string("--to=") + c.to, "-o", "out.txt"}, c.in);
        EXPECT_EQ(intoFile.exitStatus, 0);
        EXPECT_EQ(readFile("out.txt"), c.out);
    }
}

TEST(Recursive, NamesTheFilesUnderADirectoryWithBackslashes) {
    testing::TempDir dir;
    fs::create_directories("tree\\sub");
    writeFile("tree\\b.txt", "b\r\n");
    writeFile("tree\\sub\\a.txt", "a\r\n");
    const ChildResult result = runRetrotext({"-v", "-r", "--to=unix", "tree"});
    EXPECT_EQ(result.errors, message("tree\\b.txt", "dos -> unix: 1 CR LF to LF") +
                                 message("tree\\sub\\a.txt", "dos -> unix: 1 CR LF to LF") +
                                 summary("2 converted, 0 already unix, 0 failed"));
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(readFile("tree\\sub\\a.txt"), "a\n");
}

// As Windows' names, the globs ignore letter case.
TEST(Recursive, GlobsIgnoreLetterCase) {
    testing::TempDir dir;
    fs::create_directories("tree\\Old");
    for (const char* file : {"tree\\GAME.PAS", "tree\\notes.txt", "tree\\Old\\x.pas"}) {
        writeFile(file, "a\r\n");
    }
    const ChildResult result =
        runRetrotext({"-v", "-r", "--to=unix", "--include=*.pas", "--exclude-dir=old", "tree"});
    EXPECT_EQ(result.errors,
              message("tree\\GAME.PAS", "dos -> unix: 1 CR LF to LF") +
                  message("tree\\Old", "matched by --exclude-dir=old, passed over") +
                  message("tree\\notes.txt", "matched by no --include, passed over") +
                  summary("1 converted, 0 already unix, 2 passed over, 0 failed"));
    EXPECT_EQ(result.exitStatus, 0);
}

// Set on the temporary file's handle, the time of last writing stays
// through the replacing.
TEST(KeepDate, KeepsTheTimeOfLastWritingInPlaceAndInAnOutput) {
    testing::TempDir dir;
    const fs::file_time_type old = fs::last_write_time(".") - std::chrono::hours(24 * 400);
    writeFile("text.txt", "a\r\n");
    fs::last_write_time("text.txt", old);
    ASSERT_EQ(runRetrotext({"-k", "--to=unix", "-o", "out.txt", "text.txt"}).exitStatus, 0);
    ASSERT_EQ(runRetrotext({"-k", "--to=unix", "text.txt"}).exitStatus, 0);
    EXPECT_EQ(readFile("text.txt"), "a\n");
    EXPECT_TRUE(fs::last_write_time("text.txt") == old);
    EXPECT_TRUE(fs::last_write_time("out.txt") == old);
}

}  // namespace
}  // namespace retrotext::endtoend
