// The four programs as a user runs them, each run in a fresh directory.

#include "tools/tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/child_process.h"
#include "support/system_numbers.h"
#include "support/temp_dir.h"
#include "support/block_conversion.h"

namespace retrotext::endtoend {
namespace {

namespace fs = std::filesystem;
using testing::ChildResult;
using testing::readFile;
using testing::writeFile;

// One conversion case. The texts are std::string so that a row can be built with marks() or a
// repeat count, as SeveralBuffers does with 300,000 CRs.
struct Conversion {
    const char* name;
    const ToolProfile* tool;
    std::string before;
    std::string after;
};

class Converts : public ::testing::TestWithParam<Conversion> {};

// Runs the tool as a child process on one small file, then checks silence, the converted text
// under the old name, the untouched original under the backup name, and that the temporary name is
// gone.
TEST_P(Converts, InPlaceKeepingTheOriginalAsBackup) {
    const Conversion& c = GetParam();
    // Has to come before the first writeFile, because the file names used from here on are
    // relative to the fresh directory.
    testing::TempDir dir;
    writeFile("TEXT.TXT", c.before);
    const ChildResult result = run(*c.tool, {"TEXT.TXT"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(readFile("TEXT.TXT"), c.after);
    EXPECT_EQ(readFile(testing::backupNameOf(c.tool)), c.before);
    EXPECT_FALSE(fs::exists(testing::tempNameOf(c.tool)));
}

// RECPAD output is filled up to 128 bytes: "AB C\r\n" is 6 bytes, so 122 marks follow, and empty
// input still gives a full 128. CRADD leaves an existing CR LF alone instead of doubling its CR.
// ZTRIM cuts at the first mark, junk included. CRSTRIP drops every CR, even the lone one between B
// and C, and keeps the \x1A.
INSTANTIATE_TEST_SUITE_P(
    Tools, Converts,
    ::testing::Values(
        Conversion{"RecpadDosText", &recpad, "AB\tC\r\n\x1A", "AB C\r\n" + marks(122)},
        Conversion{"RecpadEmpty", &recpad, "", marks(128)},
        Conversion{"CraddUnixText", &cradd, "A\nB\r\n\n", "A\r\nB\r\n\r\n"},
        Conversion{"CraddEmpty", &cradd, "", ""},
        Conversion{"ZtrimMsxText", &ztrim, "abc\r\n" + marks(3) + "junk", "abc\r\n"},
        Conversion{"ZtrimEmpty", &ztrim, "", ""},
        Conversion{"CrstripDosText", &crstrip, "A\r\nB\rC\r\n\x1A", "A\nBC\n\x1A"},
        Conversion{"CrstripEmpty", &crstrip, "", ""},
        Conversion{"SeveralBuffers", &crstrip, std::string(300'000, '\r') + "end\r\n", "end\n"}),
    testing::CaseName());

// Text of several buffers, rich in the bytes the formats give a meaning, comes

// out as a byte at a time would make it.

class ConvertsLargeText : public ::testing::TestWithParam<testing::Tool> {};

TEST_P(ConvertsLargeText, AsTheByteByByteWayWould) {
    const testing::Tool tool = GetParam();
    // The seed is the tool's position in allTools plus 1, so each tool gets its own text and a
    // failure can be repeated.
    std::mt19937 random(
        static_cast<unsigned>(std::find(std::begin(testing::allTools), std::end(testing::allTools), tool) -
                              std::begin(testing::allTools) + 1));
    std::string text = testing::randomText(random, 1'500'000, true);
    // Any early \x1A has to go before the one below is appended; otherwise ZTRIM would stop there
    // and leave most of the text untested.
    std::replace(text.begin(), text.end(), '\x1A', 'z');
    text += "\x1A junk";
    // Without LFs in the first 700,000 bytes, a line runs across many buffers.
    std::replace(text.begin(), text.begin() + 700'000, '\n', 'n');  // a long line or two
    // Offset 800,000 lies behind the long line and inside the 1,500,000 random bytes. Each of the
    // 900,000 LFs put there grows to two bytes in CRADD.
    text.insert(800'000, 900'000, '\n');  // for CRADD, twice as much out as in
    testing::TempDir dir;
    writeFile("big.txt", text);
    ASSERT_EQ(run(*tool, {"big.txt"}).exitStatus, 0);
    // Compared inside EXPECT_TRUE, since EXPECT_EQ would print megabytes of text on a mismatch.
    EXPECT_TRUE(readFile("big.txt") == testing::convert(tool, text));
}

// Takes its cases from allTools, so a tool added there is tested here without further change.
INSTANTIATE_TEST_SUITE_P(Tools, ConvertsLargeText, ::testing::ValuesIn(testing::allTools),
                         [](const auto& tool) { return std::string(testing::nameOf(tool.param)); });

struct UsageText {
    const ToolProfile* tool;
    const char* text;
};

class Usage : public ::testing::TestWithParam<UsageText> {};

TEST_P(Usage, IsPrintedWithoutAFileName) {
    testing::TempDir dir;
    // No argument at all, and arguments of nothing but blanks, both count as no file name.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, std::vector<std::string>{" ", "\t"}}) {
        const ChildResult result = run(*GetParam().tool, arguments);
        EXPECT_EQ(result.output, GetParam().text);
        EXPECT_EQ(result.exitStatus, 0);
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// The third line of each text repeats the phrase in the tool's profile, so the two must be changed
// together.
INSTANTIATE_TEST_SUITE_P(
    Tools, Usage,
    ::testing::Values(
        UsageText{&recpad,
                  "RECPAD V1.0 by the RetroText project\r\n"
                  "Commandline RECPAD <filename>\r\n"
                  "where filename is DOS text file to convert to CP/M Turbo Pascal 3 format\r\n"},
        UsageText{&cradd,
                  "CRADD V1.0 by the RetroText project\r\n"
                  "Commandline CRADD <filename>\r\n"
                  "where filename is Unix text file to convert to DOS\r\n"},
        UsageText{&ztrim,
                  "ZTRIM V1.0 by the RetroText project\r\n"
                  "Commandline ZTRIM <filename>\r\n"
                  "where filename is text file MSX Turbo Pascal text format to convert to DOS\r\n"},
        UsageText{&crstrip,
                  "CRSTRIP V1.0 by the RetroText project\r\n"
                  "Commandline CRSTRIP <filename>\r\n"
                  "where filename is DOS text file to convert to Unix\r\n"}),
    [](const auto& usage) { return testing::nameOf(usage.param.tool); });

// A missing file, something that looks like an option and a directory all end the same way. The
// status is 0 even here, so only the output tells a caller that nothing was converted.
TEST(OpenFailure, NamesTheFileExitsWith0AndTouchesNothing) {
    testing::TempDir dir;
    fs::create_directory("folder");
    // An older backup must survive a run that never opened its input.
    writeFile("before.cpm", "old backup");
    for (const char* name : {"NOFILE.TXT", "-h", "folder"}) {
        const ChildResult result = run(recpad, {name});
        EXPECT_EQ(result.output, std::string("Error opening file ") + name + "\r\n");
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_FALSE(fs::exists("CPMTEMP.$$$"));
        EXPECT_EQ(readFile("before.cpm"), "old backup");
    }
}

TEST(Parameter, OnlyTheFirstRunOfBytesAbove20hNamesTheFile) {
    testing::TempDir dir;
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) {
        writeFile(name, "x\n");
    }
    run(cradd, {"A.TXT", "B.TXT"});  // a second parameter is ignored
    run(cradd, {"C.TXT\tB.TXT"});    // a tab separates, inside one argument too
    // There is no quoting: the quote belongs to the name.
    EXPECT_EQ(run(cradd, {"\"A.TXT\""}).output, "Error opening file \"A.TXT\"\r\n");
    EXPECT_EQ(readFile("A.TXT"), "x\r\n");
    // B.TXT was named second in both runs above, so its bare LF shows that neither reached it.
    EXPECT_EQ(readFile("B.TXT"), "x\n");
    EXPECT_EQ(readFile("C.TXT"), "x\r\n");
}

// Only one backup is kept: the CRSTRIP run replaces the "1\n" that CRADD had saved with its own
// original, "2\r\n".
TEST(Backup, IsReplacedByEachRunAndSharedByCraddAndCrstrip) {
    testing::TempDir dir;
    writeFile("first", "1\n");
    writeFile("second", "2\r\n");
    run(cradd, {"first"});
    EXPECT_EQ(readFile("before.ux"), "1\n");
    run(crstrip, {"second"});
    EXPECT_EQ(readFile("before.ux"), "2\r\n");
    EXPECT_EQ(readFile("first"), "1\r\n");
    EXPECT_EQ(readFile("second"), "2\n");
}

TEST(Backup, LandsInTheCurrentDirectoryForAnInputElsewhere) {
    testing::TempDir dir;
    fs::create_directory("sub");
    // ZTRIM cuts at the mark, leaving "x", while the backup holds all three bytes.
    writeFile("sub/in.txt", "x\x1Ay");
    EXPECT_EQ(run(ztrim, {"sub/in.txt"}).exitStatus, 0);
    EXPECT_EQ(readFile("sub/in.txt"), "x");
    EXPECT_EQ(readFile("before.dos"), "x\x1Ay");
    EXPECT_FALSE(fs::exists("sub/before.dos"));
}

TEST(FailureStop, WhenTheTemporaryFileCannotBeCreated) {
    testing::TempDir dir;
    // A directory under the temporary name makes creating the file fail. Unlike a failed open,
    // this ends with the error number as exit status, and the input keeps its text.
    fs::create_directory("CPMTEMP.$$$");
    writeFile("in.txt", "text");
    const ChildResult result = run(recpad, {"in.txt"});
    EXPECT_EQ(result.output, failureLine(testing::directoryInTheWay, "0112"));
    EXPECT_EQ(result.exitStatus, testing::directoryInTheWay);
    EXPECT_EQ(readFile("in.txt"), "text");
}

// With standard output a pipe that nobody reads, a long enough message blocks

// the tool; a break then ends it with 255 once the pipe is drained.

// The temporary and backup names are shared by every run in a directory, and

// by CRADD and CRSTRIP with each other: runs at once take turns.

TEST(Names, OwnTemporaryAndBackupFilesAreRefusedUnderAnySpellingOrHardLink) {
    testing::TempDir dir;
    // The tabs are there to betray a conversion: RECPAD would turn them into spaces.
    writeFile("CPMTEMP.$$$", "temp\t");
    writeFile("before.cpm", "backup\t");
    // This name resembles neither reserved one but leads to the backup file itself, so comparing
    // names alone would not catch it.
    fs::create_hard_link("before.cpm", "linked.txt");
    for (const char* name : {"CPMTEMP.$$$", "./CPMTEMP.$$$", "before.cpm", "linked.txt"}) {
        expectRefused(recpad, name);
    }
    EXPECT_EQ(readFile("CPMTEMP.$$$"), "temp\t");
    EXPECT_EQ(readFile("before.cpm"), "backup\t");
}

// The converted text must arrive in a new file. Written into the existing one, it would show
// through other-link too.
TEST(Names, OtherHardLinksOfTheInputKeepTheOriginal) {
    testing::TempDir dir;
    writeFile("text", "a\r\n");
    fs::create_hard_link("text", "other-link");
    EXPECT_EQ(run(crstrip, {"text"}).exitStatus, 0);
    EXPECT_EQ(readFile("text"), "a\n");
    EXPECT_EQ(readFile("other-link"), "a\r\n");
    EXPECT_EQ(readFile("before.ux"), "a\r\n");
}

TEST(Names, BackupNameTakenByADirectoryStopsAndTouchesNothing) {
    testing::TempDir dir;
    fs::create_directory("before.ux");
    // Makes the directory non-empty, so the last check shows that it was neither replaced nor
    // cleared.
    writeFile("before.ux/inside", "kept");
    writeFile("text", "a\r\n");
    const ChildResult result = run(crstrip, {"text"});
    EXPECT_EQ(result.output, failureLine(testing::nameTaken, "01DE"));
    EXPECT_EQ(result.exitStatus, testing::nameTaken);
    EXPECT_EQ(readFile("text"), "a\r\n");
    EXPECT_EQ(readFile("before.ux/inside"), "kept");
}

}  // namespace
}  // namespace retrotext::endtoend
