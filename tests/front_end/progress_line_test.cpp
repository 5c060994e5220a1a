// The progress line as it reaches standard error: whether it is drawn, its
// text, and when and how it is written, at times the test chooses.

#include "front_end/progress_line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/scripted_platform.h"

namespace retrotext {
namespace {

using namespace std::chrono_literals;
using Clock = ProgressLine::Clock;

constexpr std::uint64_t mebibyte = 1024 * 1024;

// A line drawn on standard output, which the scripted platform keeps and
// reports as a terminal, from a start the test fixes.
class Drawn {
public:
    // The members are initialised in the order they are declared, so `make` may already use
    // `platform_` and `start_` when it builds `line_`.
    Drawn(ProgressDrawing drawing, ProgressTotals totals) : line_(make(drawing, totals)) {}

    // Times are offsets from `start_` and are handed to `update` as its clock reading, so nothing
    // here sleeps. `at(600ms, ...)` acts as an update 600 ms after the start.
    void at(std::chrono::milliseconds sinceStart, std::size_t filesDone, std::uint64_t bytesDone) {
        line_.update(filesDone, bytesDone, start_ + sinceStart);
    }
    void erase() { line_.erase(); }
    // Holds one string for each write, so a comparison checks how the text is split into writes as
    // well as the text itself.
    const std::vector<std::string>& writes() const { return platform_.outputWrites(); }

private:
    // Runs while `line_` is still being initialised, so it must touch only members declared above
    // `line_`.
    ProgressLine make(ProgressDrawing drawing, ProgressTotals totals) {
        platform_.keepStandardOutputOnTerminal();
        return ProgressLine(platform_, platform_.standardStream(StandardStream::output), drawing,
                            totals, start_);
    }

    // Must stay above `line_`, which is built from it and is destroyed before it.
    testing::ScriptedPlatform platform_{nativePlatform(0, nullptr)};
    // The actual time doesn't matter, since the updates are given relative to it. It must also
    // stay above `line_`.
    const Clock::time_point start_ = Clock::now();
    ProgressLine line_;
};

struct TextCase {
    const char* name;
    ProgressTotals totals;
    std::size_t filesDone;
    std::uint64_t bytesDone;
    std::string text;  // after "retrotext: "
};

class ProgressText : public ::testing::TestWithParam<TextCase> {};

// The update comes at 600 ms, past the half second before which nothing is drawn, so exactly one
// write is expected. In place, it opens with a carriage return and has no newline.
TEST_P(ProgressText, TellsFilesAndBytesDoneOfTheirTotals) {
    const TextCase& shown = GetParam();
    Drawn line(ProgressDrawing::inPlace, shown.totals);
    line.at(600ms, shown.filesDone, shown.bytesDone);
    EXPECT_EQ(line.writes(), std::vector<std::string>{"\rretrotext: " + shown.text});
}

// Percentages are cut, not rounded: 1.5 of 20 MiB is 7.5%, shown as 7%, and 9999 of 10000 bytes
// stays at 99% although both sizes read 9.8 KiB. Beyond the total the percentage stops at 100%. An
// unknown or zero total leaves out both the total and the percentage.
INSTANTIATE_TEST_SUITE_P(
    Texts, ProgressText,
    ::testing::Values(
        TextCase{"BytesOfTheirTotal",
                 {12, 20 * mebibyte},
                 3,
                 3 * mebibyte / 2,
                 "3 of 12 files, 1.5 MiB of 20 MiB (7%)"},
        TextCase{
            "PercentageRoundedDown", {2, 10000}, 1, 9999, "1 of 2 files, 9.8 KiB of 9.8 KiB (99%)"},
        TextCase{"AllDone", {1, 17}, 1, 17, "1 of 1 files, 17 bytes of 17 bytes (100%)"},
        // A file that has grown since it was listed.
        TextCase{"PastTheTotal", {1, 100}, 0, 150, "0 of 1 files, 150 bytes of 100 bytes (100%)"},
        // Standard input is among the inputs.
        TextCase{"NoTotalKnown", {3, std::nullopt}, 1, 1, "1 of 3 files, 1 byte"},
        TextCase{"TotalOfNothing", {5, 0}, 2, 0, "2 of 5 files, 0 bytes"}),
    testing::CaseName());

// `bytesDone` is the running total at that time, not the amount added since the previous update.
struct Update {
    std::chrono::milliseconds sinceStart;
    std::uint64_t bytesDone;
};

struct TimingCase {
    const char* name;
    ProgressDrawing drawing;
    std::vector<Update> updates;  // then erase()
    std::vector<std::string> writes;
};

class ProgressTiming : public ::testing::TestWithParam<TimingCase> {};

// The total is 1000 bytes, so ten bytes make one percent. `erase` is called for each drawing, and
// only the in-place cases expect a write from it.
TEST_P(ProgressTiming, ShowsAfterHalfASecondAtItsPaceAndErasesOnlyInPlace) {
    const TimingCase& timing = GetParam();
    Drawn line(timing.drawing, {1, 1000});
    for (const Update& update : timing.updates) {
        line.at(update.sinceStart, 0, update.bytesDone);
    }
    line.erase();
    EXPECT_EQ(line.writes(), timing.writes);
}

// In place, 500 ms draws, 700 ms is too soon, 750 ms draws exactly 250 ms later, 1400 ms draws,
// and 1500 ms is again too soon. Line by line, 500 ms draws, 1400 ms is only 900 ms later, and
// 1500 ms completes the second. Both limits are thus tested as inclusive.
const std::vector<Update> aSecondAndAHalf{{400ms, 1},   {500ms, 10},   {700ms, 20},
                                          {750ms, 300}, {1400ms, 400}, {1500ms, 500}};

// Leaves out the carriage return or newline, which depends on the drawing, so its size is also the
// width to erase.
std::string lineOf(std::uint64_t bytesDone, int percent) {
    return "retrotext: 0 of 1 files, " + std::to_string(bytesDone) + " bytes of 1000 bytes (" +
           std::to_string(percent) + "%)";
}

// Blanks `length` columns, then returns the cursor to the start of the line.
std::string erased(std::size_t length) {
    return "\r" + std::string(length, ' ') + "\r";
}

// Going from 100 bytes (10%) to 9 bytes (0%) loses two digits and one digit, hence the three
// trailing blanks. The erasure then covers only the shorter text, as those three columns are
// already blank.
INSTANTIATE_TEST_SUITE_P(
    Drawings, ProgressTiming,
    ::testing::Values(TimingCase{"InPlaceFourTimesASecond",
                                 ProgressDrawing::inPlace,
                                 aSecondAndAHalf,
                                 {"\r" + lineOf(10, 1), "\r" + lineOf(300, 30),
                                  "\r" + lineOf(400, 40), erased(lineOf(400, 40).size())}},
                      // A shorter line blanks what the longer one left.
                      TimingCase{"InPlaceShorterLine",
                                 ProgressDrawing::inPlace,
                                 {{600ms, 100}, {900ms, 9}},
                                 {"\r" + lineOf(100, 10), "\r" + lineOf(9, 0) + "   ",
                                  erased(lineOf(9, 0).size())}},
                      TimingCase{"LineByLineOnceASecond",
                                 ProgressDrawing::lineByLine,
                                 aSecondAndAHalf,
                                 {lineOf(10, 1) + "\n", lineOf(500, 50) + "\n"}},
                      TimingCase{"None", ProgressDrawing::none, aSecondAndAHalf, {}}),
    testing::CaseName());

// An empty `forced` leaves the choice to the other three flags.
struct DrawingCase {
    const char* name;
    std::optional<bool> forced;
    bool quiet;
    bool errorsOnTerminal;
    bool typedInputRead;
    ProgressDrawing drawing;
};

class ChooseDrawing : public ::testing::TestWithParam<DrawingCase> {};

TEST_P(ChooseDrawing, OnATerminalUnlessQuietOrTypingAndAsForced) {
    const DrawingCase& choice = GetParam();
    EXPECT_EQ(progressDrawing(choice.forced, choice.quiet, choice.errorsOnTerminal,
                              choice.typedInputRead),
              choice.drawing);
}

constexpr auto none = ProgressDrawing::none;
constexpr auto inPlace = ProgressDrawing::inPlace;
constexpr auto lineByLine = ProgressDrawing::lineByLine;

// Forcing on overrides both quiet and typed input, and the terminal flag then only picks between
// in place and line by line. Forcing off gives none even on a terminal.
INSTANTIATE_TEST_SUITE_P(
    Choices, ChooseDrawing,
    ::testing::Values(DrawingCase{"Terminal", std::nullopt, false, true, false, inPlace},
                      DrawingCase{"Pipe", std::nullopt, false, false, false, none},
                      DrawingCase{"Quiet", std::nullopt, true, true, false, none},
                      DrawingCase{"Typing", std::nullopt, false, true, true, none},
                      DrawingCase{"ForcedOnATerminal", true, true, true, true, inPlace},
                      DrawingCase{"ForcedOnAPipe", true, false, false, false, lineByLine},
                      DrawingCase{"ForcedOff", false, false, true, false, none}),
    testing::CaseName());

}  // namespace
}  // namespace retrotext
