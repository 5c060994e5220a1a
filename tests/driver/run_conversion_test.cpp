/*
 * Runs the scripted tool as a child on input.txt in a temporary directory and makes something go
 * wrong at one chosen platform call: the call fails, another file is renamed over the input, or a
 * break arrives. Then it compares the child's output and exit status, and what stands under
 * input.txt, the backup before.ux and the temporary UXTEMP.$$$. The options for all of this go
 * through convertScripted, which also plays a file system without hard links. Parameterised suites
 * cover the three kinds of trouble, and single tests cover the failures that do not end in a
 * runtime error.
 */
#include "driver/run_conversion.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "io/byte_file.h"
#include "io/system_error.h"
#include "support/case_name.h"
#include "support/child_process.h"
#include "support/failure_line.h"
#include "support/scripted_platform.h"
#include "support/system_numbers.h"
#include "support/temp_dir.h"

namespace retrotext {
namespace {

using testing::Call;
using testing::readFile;
using testing::writeFile;

// The same two lines before and after conversion: unixText is dosText without its carriage
// returns.
const std::string dosText = "one\r\ntwo\r\n";
const std::string unixText = "one\ntwo\n";
// Several buffers of it, so that writes happen while the input is read.
std::string repeated(const std::string& text) {
    std::string many;
    while (many.size() < 3 * ByteFile::bufferSize) {
        many += text;
    }
    return many;
}

// CRSTRIP on "input.txt" in the current directory by scripted_tool with these
// options, on a file system with or without hard links.
testing::ChildResult convertScripted(const std::vector<std::string>& options,
                                     bool withLinks = true) {
    // The tool's name comes first and the file to convert last, with the script's options in
    // between.
    std::vector<std::string> arguments = {"crstrip"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    if (!withLinks) {
        arguments.insert(arguments.end(), {"--fail", testing::numberOf(Call::link), "1",
                                           std::to_string(linksUnsupported)});
    }
    arguments.push_back("input.txt");
    return testing::runProgram(testing::programInBuildTree("tests/scripted_tool"), arguments);
}

// The same with one platform call failing.
testing::ChildResult convertWithFailure(Call call, int nth, SystemError number,
                                        bool withLinks = true) {
    // Here nth counts from 1 among calls of this kind alone: the first close is the input's, the
    // second the temporary file's.
    return convertScripted(
        {"--fail", testing::numberOf(call), std::to_string(nth), std::to_string(number)},
        withLinks);
}

struct FailureCase {
    const char* name;
    Call call;
    int nth;
    SystemError error;  // as the system reports it
    // The whole expected output. The expected exit status is read out of it, so the two cannot
    // disagree in a case.
    const char* message;
    bool convertedTextInTemp;  // the failure came after the last byte was written
    bool large = false;        // several buffers of input
    bool withLinks = true;
};

class FailingStep : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailingStep, StopsWithItsNumberAndPlaceAndKeepsTheOriginal) {
    const FailureCase& step = GetParam();
    testing::TempDir dir;
    const std::string original = step.large ? repeated(dosText) : dosText;
    const std::string converted = step.large ? repeated(unixText) : unixText;
    writeFile("input.txt", original);
    // An earlier backup is present, so these runs also go through the case of a backup name
    // already in use.
    writeFile("before.ux", "old backup");

    const testing::ChildResult child =
        convertWithFailure(step.call, step.nth, step.error, step.withLinks);

    EXPECT_EQ(child.output, step.message);
    // The number starts after the 14 characters of "Runtime error ". stoi reads it as decimal
    // despite leading zeros, so "013" gives 13.
    EXPECT_EQ(child.exitStatus, std::stoi(std::string(step.message).substr(14, 3)));
    // This holds for the late steps too, where the original has already been linked or moved to
    // the backup name.
    EXPECT_TRUE(readFile("input.txt") == original);
    // The temporary file is left behind with the complete converted text, so a late failure does
    // not cost the work done.
    if (step.convertedTextInTemp) {
        EXPECT_TRUE(readFile("UXTEMP.$$$") == converted);
    }
}

// The address tells steps with the same number apart: 013 is at 0112 when creating the temporary
// file and at 0208 when the converted text takes the name. EACCES and EXDEV keep their system
// numbers 13 and 18, while ioError is reported as 162 and noSpace as 101. The first writeAt is a
// different step by input size: with several buffers it comes while reading, at 0158, and with the
// short text after reading, at 019F.
INSTANTIATE_TEST_SUITE_P(
    Crstrip, FailingStep,
    ::testing::Values(FailureCase{"CreatingTheTemporaryFile", Call::create, 1, EACCES,
                                  "Runtime error 013 at 0000:0112.\r\n", false},
                      FailureCase{"Reading", Call::readAt, 1, testing::ioError,
                                  "Runtime error 162 at 0000:0131.\r\n", false},
                      FailureCase{"ReadingALaterBuffer", Call::readAt, 2, testing::ioError,
                                  "Runtime error 162 at 0000:0131.\r\n", false, true},
                      FailureCase{"WritingWhileReading", Call::writeAt, 1, testing::noSpace,
                                  "Runtime error 101 at 0000:0158.\r\n", false, true},
                      FailureCase{"WritingTheTemporaryFile", Call::writeAt, 1, testing::noSpace,
                                  "Runtime error 101 at 0000:019F.\r\n", false},
                      FailureCase{"ClosingTheInput", Call::close, 1, testing::ioError,
                                  "Runtime error 162 at 0000:01B4.\r\n", true},
                      FailureCase{"ClosingTheTemporaryFile", Call::close, 2, testing::ioError,
                                  "Runtime error 162 at 0000:01C9.\r\n", true},
                      FailureCase{"GivingTheOriginalTheBackupName", Call::link, 1, EXDEV,
                                  "Runtime error 018 at 0000:01DE.\r\n", true},
                      FailureCase{"PuttingTheConvertedTextInPlace", Call::replaceIfStill, 1, EACCES,
                                  "Runtime error 013 at 0000:0208.\r\n", true},
                      FailureCase{"WithoutLinksMovingTheOriginal", Call::rename, 1, EXDEV,
                                  "Runtime error 018 at 0000:01F3.\r\n", true, false, false},
                      // The original goes back under its own name.
                      FailureCase{"WithoutLinksMovingTheConvertedText", Call::rename, 2, EACCES,
                                  "Runtime error 013 at 0000:0208.\r\n", true, false, false}),
    testing::CaseName());

// No before.ux exists beforehand, so the backup name is free although the erase fails, and the
// conversion finishes in silence.
TEST(UncheckedStep, FailedEraseOfTheOldBackupGoesUnreported) {
    testing::TempDir dir;
    writeFile("input.txt", dosText);
    const testing::ChildResult child = convertWithFailure(Call::erase, 1, EACCES);
    EXPECT_EQ(child.output, "");
    EXPECT_EQ(child.exitStatus, 0);
    EXPECT_EQ(readFile("input.txt"), unixText);
    EXPECT_EQ(readFile("before.ux"), dosText);
}

// The error number of the failed link decides what follows: this one switches to renames and goes
// unreported, while EXDEV in the table above stops the run with 018.
TEST(UncheckedStep, WithoutLinksTheConversionGoesByRenames) {
    testing::TempDir dir;
    writeFile("input.txt", dosText);
    const testing::ChildResult child = convertWithFailure(Call::link, 1, linksUnsupported);
    EXPECT_EQ(child.exitStatus, 0);
    EXPECT_EQ(readFile("input.txt"), unixText);
    EXPECT_EQ(readFile("before.ux"), dosText);
    EXPECT_FALSE(std::filesystem::exists("UXTEMP.$$$"));
}

// A failed open gives a plain line and status 0 instead of a runtime error, and no temporary file
// remains.
TEST(UncheckedStep, FailedOpenIsReportedAsALineAndStatus0) {
    testing::TempDir dir;
    writeFile("input.txt", dosText);
    const testing::ChildResult child = convertWithFailure(Call::openExisting, 1, EACCES);
    EXPECT_EQ(child.output, "Error opening file input.txt\r\n");
    EXPECT_EQ(child.exitStatus, 0);
    EXPECT_EQ(readFile("input.txt"), dosText);
    EXPECT_FALSE(std::filesystem::exists("UXTEMP.$$$"));
}

// An editor that saves by rename may put a new version under the name while
// the old one is converted, up to the moment the converted text takes the
// name.
struct Replacement {
    const char* name;
    bool withLinks;
    // Just before the first call of this kind, saved.txt is renamed over input.txt.
    Call before;
    const char* address;
};

class ReplacedDuringTheRun : public ::testing::TestWithParam<Replacement> {};

TEST_P(ReplacedDuringTheRun, TheNameIsLeftToTheNewVersion) {
    const Replacement& replacement = GetParam();
    testing::TempDir dir;
    writeFile("input.txt", dosText);
    writeFile("saved.txt", "the new version\r\n");
    const testing::ChildResult child = convertScripted(
        {"--rename-before", testing::numberOf(replacement.before), "1", "saved.txt", "input.txt"},
        replacement.withLinks);
    // nameTaken is both the number in the line and the exit status; the address tells which step
    // noticed the new file.
    EXPECT_EQ(child.output, testing::failureLine(testing::nameTaken, replacement.address));
    EXPECT_EQ(child.exitStatus, testing::nameTaken);
    EXPECT_EQ(readFile("input.txt"), "the new version\r\n");
    // The converted text of the old version stays in the temporary file, as it must not cover the
    // new one.
    EXPECT_EQ(readFile("UXTEMP.$$$"), unixText);
    // With links the old version already has its second name when the identity is confirmed.
    // Without links that check comes before the original moves, so nothing is expected of
    // before.ux.
    if (replacement.withLinks) {
        EXPECT_EQ(readFile("before.ux"), dosText);
    }
}

// A replacement seen when the identity is confirmed is reported at 021D. One that slips in after
// that check is caught by replaceIfStill itself, at 0208, the place where its other failures are
// reported too.
INSTANTIATE_TEST_SUITE_P(
    Crstrip, ReplacedDuringTheRun,
    ::testing::Values(Replacement{"WithLinks", true, Call::confirmIdentity, "021D"},
                      Replacement{"WithoutLinks", false, Call::confirmIdentity, "021D"},
                      Replacement{"WithLinksAsTheConvertedTextFollows", true, Call::replaceIfStill,
                                  "0208"}),
    testing::CaseName());

struct BreakCase {
    const char* name;
    Call call;
    int nth;
    bool converted;  // the break waited for both moves
};

class BreakWithoutLinks : public ::testing::TestWithParam<BreakCase> {};

// Without hard links the original leaves the name before the converted text
// takes it: a break in between must not end the run with the name empty.
TEST_P(BreakWithoutLinks, NeverLeavesTheNameEmpty) {
    const BreakCase& moment = GetParam();
    testing::TempDir dir;
    writeFile("input.txt", dosText);
    const testing::ChildResult child = convertScripted(
        {"--break-before", testing::numberOf(moment.call), std::to_string(moment.nth)}, false);
    EXPECT_EQ(child.output, "");
    // The status is that of a break even where the conversion was completed first.
    EXPECT_EQ(child.exitStatus, 255);
    // One of the two whole texts is under the name: the old one if the break came before the first
    // rename, the new one if it came at either rename, since it then waits for both.
    EXPECT_EQ(readFile("input.txt"), moment.converted ? unixText : dosText);
    if (moment.converted) {
        EXPECT_EQ(readFile("before.ux"), dosText);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Crstrip, BreakWithoutLinks,
    ::testing::Values(BreakCase{"BeforeTheOriginalMoves", Call::confirmIdentity, 1, false},
                      BreakCase{"AsTheOriginalMoves", Call::rename, 1, true},
                      BreakCase{"AsTheConvertedTextFollows", Call::rename, 2, true}),
    testing::CaseName());

}  // namespace
}  // namespace retrotext
