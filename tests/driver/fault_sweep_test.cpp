// Every platform call of a conversion made to fail in turn, and the process
// killed right after every call in turn: whatever happens, the input's name
// holds the original text or the whole converted text, the original can
// always be had back, and the exit status says which.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "io/byte_file.h"
#include "io/system_error.h"
#include "support/child_process.h"
#include "support/scripted_platform.h"
#include "support/system_numbers.h"
#include "support/temp_dir.h"
#include "support/block_conversion.h"

namespace retrotext {
namespace {

namespace fs = std::filesystem;
using testing::Call;
using testing::readFile;
using testing::Tool;
using testing::writeFile;

// One text to convert. The name becomes part of the test's name, so it may hold only letters,
// digits and underscores.
struct Input {
    const char* name;
    std::string text;
};

// At least three buffers of text, so that reading and writing take several calls, which all become
// fault points. The repeated piece is 17 bytes long and ends one line with CR LF and an empty one
// with a bare LF.
std::string severalBuffers() {
    std::string text;
    while (text.size() < 3 * ByteFile::bufferSize) {
        text += "a line\tof text\r\n\n";
    }
    return text;
}

const Input inputs[] = {{"Empty", ""},
                        {"OneRecord", std::string(121, 'x') + "\r\nend\r\n"},
                        {"SeveralBuffers", severalBuffers()},
                        {"WithEndMark", "text\r\n\x1A junk\r\n"}};

// Both texts differ from every input, so a file's content alone tells which of the files it came
// from.
const std::string oldBackup = "the backup of an earlier run\n";
const std::string otherText = "someone else's file\n";

// One conversion of input.txt by scripted_tool with these options; on a file
// system without hard links where withLinks is false.
testing::ChildResult convertScripted(Tool tool, bool withLinks, std::vector<std::string> options) {
    std::vector<std::string> arguments = {testing::nameOf(tool)};
    if (!withLinks) {
        // The first link call fails with the number that stands for missing link support. The
        // clean run gets the same options, so call k there and call k in a sweep run are the same
        // step.
        arguments.insert(arguments.end(), {"--fail", testing::numberOf(Call::link), "1",
                                           std::to_string(linksUnsupported)});
    }
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back("input.txt");
    return testing::runProgram(testing::programInBuildTree("tests/scripted_tool"), arguments);
}

// The names are relative: call this while a TempDir is alive, or the files land in whatever
// directory is current. The old backup stands there from the start, so that each run has one to
// replace.
void setUpFiles(Tool tool, const std::string& text) {
    writeFile("input.txt", text);
    writeFile(testing::backupNameOf(tool), oldBackup);
    writeFile("other.txt", otherText);
}

// The kinds of the calls that a run without failures makes, in order.
std::vector<Call> callsOfACleanRun(Tool tool, const std::string& text, bool withLinks) {
    testing::TempDir dir;
    setUpFiles(tool, text);
    // The log goes into a directory of its own run, which is gone before the sweep starts.
    // expectNothingLost would reject it as an unexpected file.
    const std::string log = (dir.path() / "calls.log").string();
    const testing::ChildResult child = convertScripted(tool, withLinks, {"--log", log});
    EXPECT_EQ(child.exitStatus, 0);
    std::vector<Call> calls;
    std::ifstream in(log);
    // The log holds the kinds as plain integers. Reading ends at the end of the file or at the
    // first thing that is no number.
    for (int kind; in >> kind;) {
        calls.push_back(static_cast<Call>(kind));
    }
    return calls;
}

// What may stand in the directory after any run, whatever happened in it.
void expectNothingLost(Tool tool, const std::string& original, const std::string& converted) {
    const std::string backupName = testing::backupNameOf(tool);
    const std::set<std::string> allowed = {"input.txt", "other.txt", backupName,
                                           testing::tempNameOf(tool)};
    for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
        EXPECT_TRUE(allowed.count(entry.path().filename().string())) << entry.path();
    }
    EXPECT_EQ(readFile("other.txt"), otherText);
    // Worked out before the checks below, as two of them depend on it: converted text under the
    // input's name is acceptable only once the backup holds the original. A missing backup counts
    // as false.
    const bool backupIsOriginal = fs::exists(backupName) && readFile(backupName) == original;
    if (fs::exists(backupName)) {
        // A backup is either the earlier one, untouched, or the whole original. A partly written
        // one matches neither.
        EXPECT_TRUE(backupIsOriginal || readFile(backupName) == oldBackup);
    }
    if (fs::exists("input.txt")) {
        const std::string now = readFile("input.txt");
        EXPECT_TRUE(now == original || (now == converted && backupIsOriginal));
    } else {
        // With the input's name empty, the old backup is not enough: the original itself has to
        // stand under the backup name.
        EXPECT_TRUE(backupIsOriginal) << "the original is nowhere";
    }
}

// The number of a "Runtime error NNN at 0000:XXXX." line, or -1.
int reportedNumber(const std::string& output) {
    // The line has 14 characters up to the number, 3 digits, 9 for " at 0000:", 4 for the place
    // and 3 for the full stop and CR LF: 33 in all. The check also keeps the substr calls below
    // within the string, and a number of four digits gives -1.
    if (output.size() != 33) {
        return -1;
    }
    const std::string digits = output.substr(14, 3);
    const std::string place = output.substr(26, 4);
    const bool wellFormed = output == "Runtime error " + digits + " at 0000:" + place + ".\r\n" &&
                            digits.find_first_not_of("0123456789") == std::string::npos &&
                            place.find_first_not_of("0123456789ABCDEF") == std::string::npos;
    return wellFormed ? std::stoi(digits) : -1;
}

using SweepCase = std::tuple<Tool, Input, bool>;

// One tool, one input, and whether the file system has hard links.
class Sweep : public ::testing::TestWithParam<SweepCase> {
protected:
    Tool tool() const { return std::get<0>(GetParam()); }
    const std::string& original() const { return std::get<1>(GetParam()).text; }
    bool withLinks() const { return std::get<2>(GetParam()); }
    std::string converted() const { return testing::convert(tool(), original()); }
};

TEST_P(Sweep, EveryCallFailingInTurnLosesNothingAndTellsTheTruth) {
    const std::vector<Call> calls = callsOfACleanRun(tool(), original(), withLinks());
    // With an empty log the loop below would run zero times and the test would pass without having
    // tried anything.
    ASSERT_FALSE(calls.empty());
    int faultPoints = 0;
    // The tool counts its calls from 1 over all kinds together, while the vector starts at 0. The
    // kind of call k decides which errors are tried on it, with one run for each.
    for (std::size_t k = 1; k <= calls.size(); ++k) {
        for (SystemError number : testing::failuresOf(calls[k - 1])) {
            SCOPED_TRACE("call " + std::to_string(k) + " fails with " + std::to_string(number));
            ++faultPoints;
            // A fresh directory for each run, so that leftovers of one failure cannot pass for the
            // result of the next.
            testing::TempDir dir;
            setUpFiles(tool(), original());
            const testing::ChildResult child = convertScripted(
                tool(), withLinks(), {"--fail-nth", std::to_string(k), std::to_string(number)});
            // Checked first, since the branches below read the exit status, which means nothing
            // for a child that a signal ended.
            ASSERT_FALSE(child.killed);
            // A run may end in three ways: a nonzero status with the matching error line, status 0
            // in silence with the conversion done, or status 0 with the line about opening the
            // input. After a reported failure the input's name must be filled even without links,
            // which is stricter than after a kill.
            if (child.exitStatus != 0) {
                EXPECT_EQ(reportedNumber(child.output), child.exitStatus) << child.output;
                EXPECT_TRUE(fs::exists("input.txt"));
            } else if (child.output.empty()) {  // finished
                // Compared inside EXPECT_TRUE, so a mismatch does not print several buffers of
                // text.
                EXPECT_TRUE(readFile("input.txt") == converted());
                EXPECT_TRUE(readFile(testing::backupNameOf(tool())) == original());
                EXPECT_FALSE(fs::exists(testing::tempNameOf(tool())));
            } else {
                EXPECT_EQ(child.output, "Error opening file input.txt\r\n");
                EXPECT_TRUE(readFile("input.txt") == original());
                EXPECT_FALSE(fs::exists(testing::tempNameOf(tool())));
            }
            expectNothingLost(tool(), original(), converted());
        }
    }
    RecordProperty("faultPoints", faultPoints);
}

TEST_P(Sweep, KilledAfterAnyCallLeavesTheOriginalRecoverable) {
    const std::vector<Call> calls = callsOfACleanRun(tool(), original(), withLinks());
    for (std::size_t k = 1; k <= calls.size(); ++k) {
        SCOPED_TRACE("killed after call " + std::to_string(k));
        testing::TempDir dir;
        setUpFiles(tool(), original());
        const testing::ChildResult child =
            convertScripted(tool(), withLinks(), {"--kill-after", std::to_string(k)});
        // This holds for the last call too: the kill must come before the tool can exit by itself.
        EXPECT_TRUE(child.killed);
        // With links the input's name is never empty; without, the original
        // may stand under the backup name alone for a moment.
        EXPECT_TRUE(!withLinks() || fs::exists("input.txt"));
        expectNothingLost(tool(), original(), converted());
    }
    RecordProperty("crashPoints", static_cast<int>(calls.size()));
}

// Runs each tool with each input, with and without links. The names must be unique, so runs
// without links get a suffix, as in SeveralBuffersWithoutLinks.
INSTANTIATE_TEST_SUITE_P(Tools, Sweep,
                         ::testing::Combine(::testing::ValuesIn(testing::allTools),
                                            ::testing::ValuesIn(inputs), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<SweepCase>& sweep) {
                             return std::string(testing::nameOf(std::get<0>(sweep.param))) +
                                    std::get<1>(sweep.param).name +
                                    (std::get<2>(sweep.param) ? "" : "WithoutLinks");
                         });

}  // namespace
}  // namespace retrotext
