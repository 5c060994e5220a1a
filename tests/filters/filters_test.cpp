/*
 * Runs the text filters on small inputs and compares their output byte for byte with results
 * written out in the tables. A row for one of the four tools goes through FilterCase, a row for a
 * filter made from its kinds and settings through MadeFilterCase; both compare a plain conversion
 * and conversions in blocks of several sizes with the same expected bytes, so a filter that loses
 * its state between blocks fails. The tests at the end hold the filters to rules on random text
 * instead, such as one filter undoing another, and check that a filter used twice starts afresh.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "filters/filter_kind.h"
#include "support/block_conversion.h"
#include "support/case_name.h"
#include "support/wordstar_sample.h"

namespace retrotext {
namespace {

using testing::allTools;
using testing::convert;
using testing::filterOf;
using testing::randomText;
using testing::referenceConversion;
using testing::Tool;

// End marks are the byte 1Ah. The tables count them to show how a record of 128 bytes is filled: 4
// bytes of text go with marks(124).
std::string marks(std::size_t n) {
    return std::string(n, '\x1A');
}

// Holds each byte value once, at the offset equal to the value, which is what lets byteRange() cut
// by value. Built by appending, since a string made from a plain literal would end at its first
// NUL.
std::string allByteValues() {
    std::string bytes;
    for (int b = 0; b < 256; ++b) {
        bytes += static_cast<char>(b);
    }
    return bytes;
}

// The bytes of allByteValues() from..to, inclusive.
std::string byteRange(int from, int to) {
    // The extra 1 makes `to` part of the range: byteRange(10, 25) is the 16 bytes from 0Ah to 19h,
    // and ends just before the end mark.
    return allByteValues().substr(from, to - from + 1);
}

struct Case {
    const char* name;
    Tool tool;
    // A literal given here is cut at its first NUL, so an input that holds one has to come from
    // allByteValues() or from a string made with its length.
    std::string input;
    std::string expected;
};

// Holds no state of its own. The four tools' tables below all instantiate it, so each of their
// rows runs through both tests that follow.
class FilterCase : public ::testing::TestWithParam<Case> {};

TEST_P(FilterCase, WritesTheExpectedBytes) {
    EXPECT_EQ(convert(GetParam().tool, GetParam().input), GetParam().expected);
}

TEST_P(FilterCase, WritesTheSameInBlocksOfAnySize) {
    // Size 1 puts a block end between any two bytes, such as a CR and its LF. Sizes 7 and 33 do
    // not divide 16 or 128, so their block ends drift through groups and records, and 100000 is
    // longer than any input in the tables.
    for (std::size_t blockSize : {1, 7, 16, 33, 100000}) {
        const std::size_t sizes[] = {blockSize};
        const testing::BlockRun run =
            testing::blockConversion(GetParam().tool, GetParam().input, sizes);
        // Compared as a string rather than tested as a flag, so that a failure prints what
        // run.broken holds.
        EXPECT_EQ(run.broken, "") << "blocks of " << blockSize;
        EXPECT_EQ(run.output, GetParam().expected) << "blocks of " << blockSize;
    }
}

// The two sides of a record's end: after 127 bytes one end mark fits, after 128 none does and a
// whole further record is due.
const std::string a127(127, 'a');
const std::string a128(128, 'a');

// The marks added are 128 less the text's length modulo 128, so from 1 to 128 and never none: 129
// bytes get 127, 256 get 128. A tab counts as the one blank it becomes. In the last row the text
// stops before 1Ah, which leaves 9 bytes, a blank for the tab and 16 bytes, 26 in all, and 102
// marks fill the record.
INSTANTIATE_TEST_SUITE_P(
    Recpad, FilterCase,
    ::testing::Values(
        Case{"EmptyGivesOneRecordOfEndMarks", &tools::recpad, "", marks(128)},
        Case{"Text127GetsOneEndMark", &tools::recpad, a127, a127 + marks(1)},
        Case{"Text128GetsAWholeRecordOfEndMarks", &tools::recpad, a128, a128 + marks(128)},
        Case{"Text126GetsTwo", &tools::recpad, std::string(126, 'a'),
             std::string(126, 'a') + marks(2)},
        Case{"Text129FillsToTwoRecords", &tools::recpad, a128 + "a", a128 + "a" + marks(127)},
        Case{"Text255GetsOne", &tools::recpad, std::string(255, 'a'),
             std::string(255, 'a') + marks(1)},
        Case{"Text256GetsARecord", &tools::recpad, std::string(256, 'a'),
             std::string(256, 'a') + marks(128)},
        Case{"TabBecomesOneBlank", &tools::recpad, "AB\tC", "AB C" + marks(124)},
        Case{"TwoTabsBecomeTwoBlanks", &tools::recpad, "\t\t", "  " + marks(126)},
        Case{"TabsCountTowardTheFilling", &tools::recpad, std::string(127, '\t'),
             std::string(127, ' ') + marks(1)},
        Case{"TextEndsAtTheFirstEndMark", &tools::recpad, "X\x1AY", "X" + marks(127)},
        Case{"ExistingEndMarkIsNotDoubled", &tools::recpad, "text\r\n\x1A",
             "text\r\n" + marks(122)},
        Case{"LeadingEndMarkGivesOnlyEndMarks", &tools::recpad, marks(1) + "abc", marks(128)},
        Case{"HighBytesAreText", &tools::recpad, "\x89\x9A", "\x89\x9A" + marks(126)},
        Case{"AllByteValuesUpToTheEndMark", &tools::recpad, allByteValues(),
             byteRange(0, 8) + " " + byteRange(10, 25) + marks(102)}),
    testing::CaseName());

// A CR goes in only before an LF whose previous byte is not a CR, so "\n\r\n" gains one and
// "\r\r\n" none. An end mark does not end the text here: the LF after it is still widened. Among
// all byte values only 0Ah gains a CR, as 09h stands before it.
INSTANTIATE_TEST_SUITE_P(
    Cradd, FilterCase,
    ::testing::Values(Case{"LineFeedsGetCarriageReturns", &tools::cradd, "A\nB\n", "A\r\nB\r\n"},
                      Case{"DosTextStaysAsItIs", &tools::cradd, "A\r\nB\r\n", "A\r\nB\r\n"},
                      Case{"LeadingLineFeed", &tools::cradd, "\nA", "\r\nA"},
                      Case{"TwoLineFeeds", &tools::cradd, "\n\n", "\r\n\r\n"},
                      Case{"LoneCarriageReturnsStay", &tools::cradd, "\r\r\n", "\r\r\n"},
                      Case{"EndMarksAreCopied", &tools::cradd, "A\x1AZ\n", "A\x1AZ\r\n"},
                      Case{"LineFeedAfterEndMark", &tools::cradd, "\x1A\n", "\x1A\r\n"},
                      Case{"CarriageReturnAfterLineFeed", &tools::cradd, "\n\r\n", "\r\n\r\n"},
                      Case{"Empty", &tools::cradd, "", ""},
                      Case{"AllByteValues", &tools::cradd, allByteValues(),
                           byteRange(0, 9) + "\r" + byteRange(10, 255)}),
    testing::CaseName());

// The output stops before the first 1Ah, and the mark itself goes too. The byte 9Ah differs from
// it only in bit 7 and must pass, so the comparison has to be made on all eight bits.
INSTANTIATE_TEST_SUITE_P(
    Ztrim, FilterCase,
    ::testing::Values(Case{"CutAtTheFirstEndMark", &tools::ztrim, "abc" + marks(125), "abc"},
                      Case{"NoEndMarkStaysAsItIs", &tools::ztrim, "abc\r\n", "abc\r\n"},
                      Case{"LeadingEndMarkGivesNothing", &tools::ztrim, marks(1) + "abc", ""},
                      Case{"JunkAfterTheEndMarkIsDropped", &tools::ztrim, "ab\x1Axyz", "ab"},
                      Case{"ControlBytesPass", &tools::ztrim, "\t\r\n", "\t\r\n"},
                      Case{"OnlyTheEightBitEndMarkCounts", &tools::ztrim, "\x9A", "\x9A"},
                      Case{"Empty", &tools::ztrim, "", ""},
                      Case{"AllByteValues", &tools::ztrim, allByteValues(), byteRange(0, 25)}),
    testing::CaseName());

// Each 0Dh goes, wherever it stands, not only before an LF: "A\rB" closes up to "AB". Nothing
// stops at the end mark, so of the 256 byte values 255 come out.
INSTANTIATE_TEST_SUITE_P(
    Crstrip, FilterCase,
    ::testing::Values(Case{"LineEndsLoseTheirCarriageReturns", &tools::crstrip, "A\r\nB\r\n",
                           "A\nB\n"},
                      Case{"UnixTextStaysAsItIs", &tools::crstrip, "AB\n", "AB\n"},
                      Case{"LoneCarriageReturnGoesToo", &tools::crstrip, "A\rB", "AB"},
                      Case{"TrailingEndMarkIsKept", &tools::crstrip, "A\r\n\x1A", "A\n\x1A"},
                      Case{"OnlyCarriageReturnsGiveNothing", &tools::crstrip, "\r\r\r", ""},
                      Case{"TwoCarriageReturnsBeforeALineFeed", &tools::crstrip, "\r\r\n", "\n"},
                      Case{"Empty", &tools::crstrip, "", ""},
                      Case{"AllByteValues", &tools::crstrip, allByteValues(),
                           byteRange(0, 12) + byteRange(14, 255)}),
    testing::CaseName());

// The filters that only retrotext uses, made with their settings.
struct MadeCase {
    const char* name;
    // What to build rather than a built filter: the tests call make() for each conversion, so no
    // run inherits state from the one before.
    testing::FilterUnderTest filter;
    std::string input;
    std::string expected;
};

class MadeFilterCase : public ::testing::TestWithParam<MadeCase> {};

// Both checks stand in one test here: the reference conversion first, then the block sizes that
// FilterCase uses. What make() returns lives until the end of the full expression, which covers
// the conversion it is passed to.
TEST_P(MadeFilterCase, WritesTheExpectedBytesInBlocksOfAnySize) {
    EXPECT_EQ(referenceConversion(*GetParam().filter.make(), GetParam().input),
              GetParam().expected);
    for (std::size_t blockSize : {1, 7, 16, 33, 100000}) {
        const std::size_t sizes[] = {blockSize};
        const testing::BlockRun run =
            testing::blockConversion(*GetParam().filter.make(), GetParam().input, sizes, true);
        EXPECT_EQ(run.broken, "") << "blocks of " << blockSize;
        EXPECT_EQ(run.output, GetParam().expected) << "blocks of " << blockSize;
    }
}

// The width is the distance between tab stops. A tab becomes width - column % width blanks, with
// columns counted from 0, so it always gives at least one.
testing::FilterUnderTest tabsExpandedTo(unsigned width) {
    return {"", {FilterKind::tabExpand}, {.tabWidth = width}};
}

// Fills records as recpad does but leaves tabs alone. Since recpad writes one blank for a tab, the
// lengths, and so the end marks, come out the same for both.
const testing::FilterUnderTest recordKeepingTabs{"", {FilterKind::cpmRecordKeepingTabs}};

std::string blanks(std::size_t n) {
    return std::string(n, ' ');
}

// Only an LF sets the column back to 0. A CR, a backspace and bytes above 7Fh each take one
// column, so after "ab\r" the column is 3 and stops of 4 leave one blank. After 37 bytes with
// stops of 8, 37 % 8 is 5 and the tab fills 3.
INSTANTIATE_TEST_SUITE_P(
    TabExpansion, MadeFilterCase,
    ::testing::Values(
        MadeCase{"TabAtLineStartFillsAWholeStop", tabsExpandedTo(8), "\tx", blanks(8) + "x"},
        MadeCase{"TabAfterTextFillsToTheStop", tabsExpandedTo(8), "abc\tx",
                 "abc" + blanks(5) + "x"},
        MadeCase{"TabAtAStopFillsTheNextWhole", tabsExpandedTo(4), "abcd\tx",
                 "abcd" + blanks(4) + "x"},
        MadeCase{"TabsInARow", tabsExpandedTo(3), "\t\ta\t", blanks(6) + "a" + blanks(2)},
        MadeCase{"ColumnsStartAgainAfterALineFeed", tabsExpandedTo(4), "ab\n\tx",
                 "ab\n" + blanks(4) + "x"},
        MadeCase{"CarriageReturnTakesAColumn", tabsExpandedTo(4), "ab\r\tx",
                 "ab\r" + blanks(1) + "x"},
        MadeCase{"CrLfEndsALine", tabsExpandedTo(4), "ab\r\n\tx", "ab\r\n" + blanks(4) + "x"},
        MadeCase{"EveryOtherByteTakesAColumn", tabsExpandedTo(4), "\x1A\x89\x08\t",
                 "\x1A\x89\x08" + blanks(1)},
        MadeCase{"ColumnsCountOnPastManyStops", tabsExpandedTo(8), std::string(37, 'x') + "\t|",
                 std::string(37, 'x') + blanks(3) + "|"},
        MadeCase{"StopsOneColumnApartMakeEachTabOneBlank", tabsExpandedTo(1), "a\t\tb\n\t",
                 "a  b\n "},
        MadeCase{"WidestStops", tabsExpandedTo(80), "a\t\t", "a" + blanks(79) + blanks(80)},
        MadeCase{"NoTabStaysAsItIs", tabsExpandedTo(8), "a b\r\n", "a b\r\n"},
        MadeCase{"Empty", tabsExpandedTo(8), "", ""}),
    testing::CaseName());

// "AB\tC" is 4 bytes and gets 124 marks, the same count as in recpad's table, but the tab is still
// there. An empty input still gives a whole record.
INSTANTIATE_TEST_SUITE_P(
    RecordKeepingTabs, MadeFilterCase,
    ::testing::Values(MadeCase{"TabsStay", recordKeepingTabs, "AB\tC", "AB\tC" + marks(124)},
                      MadeCase{"TabsCountTowardTheFilling", recordKeepingTabs,
                               std::string(127, '\t'), std::string(127, '\t') + marks(1)},
                      MadeCase{"TextEndsAtTheFirstEndMark", recordKeepingTabs, "\tX\x1AY",
                               "\tX" + marks(126)},
                      MadeCase{"Empty", recordKeepingTabs, "", marks(128)}),
    testing::CaseName());

const testing::FilterUnderTest wordStarDecoded{"", {FilterKind::wordStarDecode}};

// Makes a text longer than the blocks of 1 to 33 bytes: 40 times the 8 bytes of a marked word, a
// blank and a soft line end is 320 bytes.
std::string repeated(const std::string& text, std::size_t times) {
    std::string all;
    for (std::size_t k = 0; k < times; ++k) {
        all += text;
    }
    return all;
}

// Clearing bit 7 turns EFh into 6Fh, the letter o. Bit 7 also matters for controls: 0Dh, 1Ah and
// NUL stay while 8Dh, 9Ah and 80h are dropped, so a decoder that cleared the bit first and chose
// afterwards would fail. 1Eh is dropped, 1Fh becomes a hyphen and 0Fh a blank. Some literals are
// broken in two because a following b would be read as part of the hex escape, and the six control
// bytes are given a length to keep their NUL.
INSTANTIATE_TEST_SUITE_P(
    WordStarDecoding, MadeFilterCase,
    ::testing::Values(
        MadeCase{"BitSevenClearedAtWordEnds", wordStarDecoded, "Hell\xEF w\xEFrl\xE4.",
                 "Hello world."},
        MadeCase{"SoftLineEndBecomesItsLineFeed", wordStarDecoded, "one\x8D\ntwo\n", "one\ntwo\n"},
        MadeCase{"SoftCarriageReturnWithoutALineFeedIsDropped", wordStarDecoded,
                 "a\x8D"
                 "b\x8D",
                 "ab"},
        MadeCase{"SoftHyphenDroppedWithinALineAndShownAtItsEnd", wordStarDecoded,
                 "hy\x1Ephen hy\x1F\x8D\nphen", "hyphen hy-\nphen"},
        MadeCase{"BindingSpaceBecomesABlank", wordStarDecoded, "Mr.\x0FSmith", "Mr. Smith"},
        MadeCase{"PrintControlsDropped", wordStarDecoded,
                 "\x02"
                 "bold\x02 \x13under\x13 \x14sup\x14\x01\x03\x08\x1B\x7F",
                 "bold under sup\x7F"},
        MadeCase{"BytesOfTheLineEndFiltersStay", wordStarDecoded, std::string("\t\n\f\r\x1A\0", 6),
                 std::string("\t\n\f\r\x1A\0", 6)},
        MadeCase{"OnlyTextControlsSurviveTheirBitSeven", wordStarDecoded,
                 "\x89\x8A\x8C\x8F\x9F\x80\x9A\x9E\x82\x93\xFF", "\t\n\f -\x7F"},
        MadeCase{"DotCommandLinesStayText", wordStarDecoded, ".pa\n.he Title\ntext\n",
                 ".pa\n.he Title\ntext\n"},
        MadeCase{"LongRunsOfMarkedWordEnds", wordStarDecoded, repeated("Hell\xEF \x8D\n", 40),
                 repeated("Hello \n", 40)},
        MadeCase{"Empty", wordStarDecoded, "", ""}),
    testing::CaseName());

// As a conversion of the document to unix decodes it: its hard line ends
// made LF by the line-end filter first.
TEST(WordStarDocument, DecodesToItsPlainTextWithTheBlocksSplitAnywhere) {
    using testing::wordStarSample;
    using testing::wordStarSamplePlainText;
    // The kinds are listed in the order in which the text passes through them.
    const testing::FilterUnderTest dosToUnix{"", {FilterKind::crStrip, FilterKind::wordStarDecode}};
    EXPECT_EQ(referenceConversion(*dosToUnix.make(), wordStarSample), wordStarSamplePlainText);
    // Both ends are included, so the first block is empty in the first run and holds the whole
    // document in the last. In between, each pair of neighbouring bytes is parted once, a soft CR
    // and its LF too.
    for (std::size_t split = 0; split <= wordStarSample.size(); ++split) {
        // The second size is the whole length, which is enough for whatever the first block
        // leaves.
        const std::size_t sizes[] = {split, wordStarSample.size()};
        const testing::BlockRun run =
            testing::blockConversion(*dosToUnix.make(), wordStarSample, sizes, true);
        // An assertion that ends the test, so that one fault is reported at its first split and
        // not again at each later one.
        ASSERT_EQ(run.broken, "") << "split at " << split;
        ASSERT_EQ(run.output, wordStarSamplePlainText) << "split at " << split;
    }
}

// Changes each CR by itself without looking at the next byte, so a CR LF becomes two LFs.
const testing::FilterUnderTest crToLf{"", {FilterKind::crToLf}};
// Takes a CR LF as one line end and a bare LF as another, and writes one CR for either; a bare CR
// passes as it is.
const testing::FilterUnderTest lfToCr{"", {FilterKind::lfToCr}};
// Adds an LF to a CR that has none, so whether to add it depends on the next byte, which may come
// in the next block, or on the text ending there: "\r\r\n\r" becomes three CR LFs.
const testing::FilterUnderTest crWiden{"", {FilterKind::crWiden}};

// Each line end of the three kinds, in a group that the fast path takes
// whole and in one that it steps through.
INSTANTIATE_TEST_SUITE_P(
    MacLineEnds, MadeFilterCase,
    ::testing::Values(
        MadeCase{"CrToLfEveryCr", crToLf, "a\rb\r\nc\n\r", "a\nb\n\nc\n\n"},
        MadeCase{"CrToLfLongText", crToLf, std::string(40, 'x') + "\r" + std::string(20, 'y'),
                 std::string(40, 'x') + "\n" + std::string(20, 'y')},
        MadeCase{"LfToCrBareLfAndCrLf", lfToCr, "a\nb\r\nc\rd\n\n", "a\rb\rc\rd\r\r"},
        MadeCase{"LfToCrCrLfAcrossGroups", lfToCr, std::string(15, 'x') + "\r\n" + "y\n",
                 std::string(15, 'x') + "\r" + "y\r"},
        MadeCase{"LfToCrLeadingLf", lfToCr, "\nx", "\rx"},
        MadeCase{"CrWidenBareCrAndCrLf", crWiden, "a\rb\r\nc\nd\r", "a\r\nb\r\nc\nd\r\n"},
        MadeCase{"CrWidenCrLfAcrossGroups", crWiden, std::string(15, 'x') + "\r\n" + "y\r",
                 std::string(15, 'x') + "\r\n" + "y\r\n"},
        MadeCase{"CrWidenCrsInARow", crWiden, "\r\r\n\r", "\r\n\r\n\r\n"},
        MadeCase{"CrWidenLfAfterTheFirstGroup", crWiden, std::string(15, 'x') + "\rxx",
                 std::string(15, 'x') + "\r\nxx"},
        MadeCase{"MacEmpty", crWiden, "", ""}),
    testing::CaseName());

// Mac text, which holds no LF, goes to each other format and back as it was.
TEST(FilterProperties, MacTextComesBackFromUnixAndDos) {
    // A fixed seed gives the same random sequence in each run, so a failure can be repeated.
    std::mt19937 random(4);
    for (std::size_t length = 0; length < 300; ++length) {
        std::string text = randomText(random, length, true);
        // An LF in the text could not come back: "a\nb" passes crToLf unchanged, and lfToCr then
        // makes it "a\rb".
        std::erase(text, '\n');
        EXPECT_EQ(referenceConversion(*lfToCr.make(), referenceConversion(*crToLf.make(), text)),
                  text);
        // Rests on lfToCr joining a CR LF: "a\r" is widened to "a\r\n" and must return as one CR,
        // not two.
        EXPECT_EQ(referenceConversion(*lfToCr.make(), referenceConversion(*crWiden.make(), text)),
                  text);
    }
}

TEST(FilterProperties, CrstripUndoesCraddOnTextWithoutCarriageReturns) {
    std::mt19937 random(1);
    for (std::size_t length = 0; length < 300; ++length) {
        // The text must hold no CR, since crstrip drops those that were there before as well as
        // those that cradd put in.
        const std::string text = randomText(random, length, false);
        EXPECT_EQ(convert(&tools::crstrip, convert(&tools::cradd, text)), text);
    }
}

TEST(FilterProperties, CraddTwiceIsCraddOnce) {
    std::mt19937 random(2);
    for (std::size_t length = 0; length < 300; ++length) {
        const std::string once = convert(&tools::cradd, randomText(random, length, true));
        // After the first pass each LF has a CR before it, so the second finds nothing to add.
        EXPECT_EQ(convert(&tools::cradd, once), once);
    }
}

TEST(FilterProperties, RecpadFillsWholeRecordsEndingInEndMarks) {
    std::mt19937 random(3);
    // Lengths up to 399 pass the record ends at 128, 256 and 384, if the random text has no end
    // mark that cuts it short.
    for (std::size_t length = 0; length < 400; ++length) {
        const std::string output = convert(&tools::recpad, randomText(random, length, true));
        ASSERT_EQ(output.size() % 128, 0u) << "input length " << length;
        EXPECT_GE(output.size(), 128u);
        EXPECT_EQ(output.back(), '\x1A');
        const std::size_t textLength = output.find('\x1A');
        EXPECT_EQ(output.find('\t'), std::string::npos);
        // From the first end mark to the end of the output nothing but end marks may follow, so no
        // byte of the input after its own end mark comes through.
        EXPECT_EQ(output.find_first_not_of('\x1A', textLength), std::string::npos);
    }
}

// start() must forget the previous run: RECPAD's count, CRADD's previous byte.
TEST(FilterProperties, StartForgetsThePreviousRun) {
    for (Tool tool : allTools) {
        const auto filter = filterOf(tool);
        referenceConversion(*filter, "abc\r");
        // The same filter object runs again here. With the 4 bytes of "abc\r" still counted,
        // recpad would add 122 marks instead of 126; with the CR still remembered, cradd would
        // leave the LF without one.
        EXPECT_EQ(referenceConversion(*filter, "\nx"), convert(tool, "\nx"));
    }
}

}  // namespace
}  // namespace retrotext
