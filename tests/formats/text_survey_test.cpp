// A survey counts what the rules count, however the file comes in blocks,
// and detection follows its rules.

#include "formats/text_survey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "format_texts.h"
#include "formats/utf8_check.h"
#include "support/case_name.h"

namespace retrotext {
namespace {

using namespace std::string_literals;
using testing::bytesOf;
using testing::detectedByTheRules;
using testing::feedInBlocks;
using testing::textOf;

// The search resumes one byte after each hit, so overlapping hits would count separately. The
// parts sought here, CR LF and single bytes, cannot overlap themselves, so each is counted once.
std::uint64_t occurrences(const std::string& text, const std::string& part) {
    std::uint64_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// A missing byte gives nullopt rather than npos, so that the result compares directly with the
// optional offsets a survey reports. The search takes a single char, so it finds a NUL like any
// other byte.
std::optional<std::uint64_t> offsetOf(const std::string& file, char byte) {
    const std::size_t at = file.find(byte);
    return at == std::string::npos ? std::nullopt : std::optional<std::uint64_t>(at);
}

// What a survey of a file finds, by its definition.
struct Findings {
    // Bytes of the whole file, with whatever follows an end mark.
    std::uint64_t size = 0;
    std::uint64_t crLf = 0;
    // LFs that do not end a CR LF, as `cr` holds the CRs that do not begin one. "a\r\nb\n" has
    // crLf 1, lf 1 and cr 0.
    std::uint64_t lf = 0;
    std::uint64_t cr = 0;
    std::uint64_t tabs = 0;
    // Offsets from the start of the file; without a value where the byte does not occur.
    std::optional<std::uint64_t> firstNul;
    std::optional<std::uint64_t> firstEndMark;
    // Of the text alone, as the UTF-8 check finds them in it whole.
    std::uint64_t bytesAbove7F = 0;
    std::optional<std::uint64_t> firstInvalidUtf8;

    // Compares every member, so one EXPECT_EQ covers the whole survey, and an absent offset equals
    // only another absent one.
    bool operator==(const Findings&) const = default;
};

// GoogleTest prints both sides of a failed comparison through this. An offset that is absent shows
// as the largest 64-bit number, which no real offset reaches.
std::ostream& operator<<(std::ostream& out, const Findings& f) {
    return out << f.size << " bytes, " << f.crLf << " CR LF, " << f.lf << " LF, " << f.cr << " CR, "
               << f.tabs << " tabs, NUL " << f.firstNul.value_or(~0ull) << ", end mark "
               << f.firstEndMark.value_or(~0ull) << ", " << f.bytesAbove7F
               << " above 7Fh, first invalid " << f.firstInvalidUtf8.value_or(~0ull);
}

// Builds the expected findings with plain searches, independent of blocks and groups. Line ends,
// tabs and characters come from the text that textOf gives, but the size and the offsets of NUL
// and end mark come from the whole file. The values are listed in the order of the members of
// Findings, which must be kept: most have the same type, so the compiler would accept a swap.
Findings byTheDefinition(const std::string& file) {
    const std::string text = textOf(file);
    const std::uint64_t crLfs = occurrences(text, "\r\n");
    Utf8Check characters;
    characters.add(bytesOf(text));
    // Each CR LF holds one CR and one LF, so taking the pairs away leaves the bare ones and cannot
    // go below zero. For "a\r\nb\rc\n" there is 1 pair and 2 LFs and 2 CRs in all, which leaves 1
    // of each.
    return {file.size(),
            crLfs,
            occurrences(text, "\n") - crLfs,
            occurrences(text, "\r") - crLfs,
            occurrences(text, "\t"),
            offsetOf(file, '\0'),
            offsetOf(file, '\x1A'),
            characters.bytesAbove7F(),
            characters.firstInvalid()};
}

// Brings a survey into the shape of byTheDefinition, in the same member order. The survey must be
// one that checks characters, as a default TextSurvey does: characters() is dereferenced without a
// test, and a survey with SurveyReach::wholeFile has none.
Findings findingsOf(const TextSurvey& survey) {
    const FormatEvidence evidence = survey.evidence();
    const LineEnds ends = survey.lineEnds();
    return {survey.size(),
            ends.crLf,
            ends.lf,
            ends.cr,
            survey.tabs(),
            evidence.firstNul,
            evidence.firstEndMark,
            survey.characters()->bytesAbove7F(),
            survey.characters()->firstInvalid()};
}

// Size 1 parts every CR LF and every character of several bytes. 16 is exactly one group, while 7
// and 33 move the block edges through the positions of a group.
constexpr std::size_t blockSizes[] = {1, 7, 16, 33, 100000};

class FormatSurveyOfSample : public ::testing::TestWithParam<testing::NamedText> {};

TEST_P(FormatSurveyOfSample, FindsWhatTheDefinitionFindsInBlocksOfAnySize) {
    const std::string& file = GetParam().text;
    for (std::size_t blockSize : blockSizes) {
        const std::size_t sizes[] = {blockSize};
        TextSurvey survey;
        feedInBlocks(survey, file, sizes);
        EXPECT_EQ(findingsOf(survey), byTheDefinition(file)) << "blocks of " << blockSize;
        // The detector gets the same blocks as the survey but is compared only by its evidence and
        // its verdict, not by counts.
        FormatDetector detector;
        feedInBlocks(detector, file, sizes);
        EXPECT_EQ(detector.evidence(), survey.evidence()) << "blocks of " << blockSize;
        for (bool force : {false, true}) {
            EXPECT_EQ(survey.detectedFormat(force), detectedByTheRules(file, force));
            EXPECT_EQ(detector.detectedFormat(force), detectedByTheRules(file, force));
        }
    }
}

TEST_P(FormatSurveyOfSample, FindsTheSameWithTheBoundaryAnywhere) {
    const std::string& file = GetParam().text;
    // Split 0 puts nothing in the first block, and a file of up to 300 bytes is also split at its
    // very end. For longer files 300 covers every position within the first 18 groups of 16,
    // without a pass for each byte of a large sample.
    for (std::size_t split = 0; split <= std::min<std::size_t>(file.size(), 300); ++split) {
        const std::size_t sizes[] = {split, file.size()};
        TextSurvey survey;
        feedInBlocks(survey, file, sizes);
        ASSERT_EQ(findingsOf(survey), byTheDefinition(file)) << "split at " << split;
        FormatDetector detector;
        feedInBlocks(detector, file, sizes);
        ASSERT_EQ(detector.evidence(), survey.evidence()) << "split at " << split;
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, FormatSurveyOfSample, ::testing::ValuesIn(testing::sampleTexts()),
                         testing::CaseName());

TEST(FormatSurvey, FindsWhatTheDefinitionFindsInRandomFilesAndBlocks) {
    // The fixed seed makes a failure repeatable. The standard fixes the numbers of mt19937 but not
    // how a distribution uses them, so another standard library may produce other files.
    std::mt19937 random(29);
    std::uniform_int_distribution<std::size_t> length(0, 6000);
    std::uniform_int_distribution<std::size_t> blockSize(1, 700);
    // The remainders by 2, 3 and 4 mix the variations. Samples that keep their end marks are
    // multiples of 4, so randomText gets true for all of them; those with a planted NUL are of
    // both kinds.
    for (int sample = 0; sample < 200; ++sample) {
        std::string file = testing::randomText(random, length(random), sample % 2 == 0);
        // Mostly without an end mark, or the text would be short; some NULs.
        if (sample % 4 != 0) {
            std::replace(file.begin(), file.end(), '\x1A', 'z');
        }
        if (sample % 3 == 0 && !file.empty()) {
            // The index is in range for every file that is not empty: size 1 gives 0, size 2 gives
            // 1 and size 6000 gives 4000. Planted after the end marks are replaced, the NUL can
            // still follow an end mark in the samples that keep theirs.
            file[file.size() * 2 / 3] = '\0';
        }
        // At least 1 byte each, so no block is empty; three sizes together make the edges fall
        // less regularly than one size would.
        const std::size_t sizes[] = {blockSize(random), blockSize(random), blockSize(random)};
        TextSurvey survey;
        feedInBlocks(survey, file, sizes);
        ASSERT_EQ(findingsOf(survey), byTheDefinition(file)) << ::testing::PrintToString(file);
        FormatDetector detector;
        feedInBlocks(detector, file, sizes);
        ASSERT_EQ(detector.evidence(), survey.evidence()) << ::testing::PrintToString(file);
        ASSERT_EQ(survey.detectedFormat(false), detectedByTheRules(file, false));
    }
}

// What a conversion's survey tells goes without them, which take time.
TEST(FormatSurvey, ChecksTheCharactersOfASurveyOfTheTextAlone) {
    EXPECT_TRUE(TextSurvey(SurveyReach::text).characters());
    EXPECT_FALSE(TextSurvey(SurveyReach::wholeFile).characters());
}

TEST(FormatSurvey, TellsWholeRecords) {
    // A record is 128 bytes, and a size is whole when it is a multiple of that. Nothing at all
    // counts as whole; the sizes one beside a multiple catch rounding either way.
    for (const auto& [size, whole] :
         {std::pair{0, true}, std::pair{1, false}, std::pair{127, false}, std::pair{128, true},
          std::pair{129, false}, std::pair{256, true}}) {
        TextSurvey survey;
        survey.add(bytesOf(std::string(static_cast<std::size_t>(size), 'a')));
        EXPECT_EQ(survey.inWholeRecords(), whole) << size;
    }
}

// Random text, with a stop now and then, and long runs of one byte, which
// one position of a group counts again and again.
std::vector<std::string> textsForCounters() {
    std::mt19937 random(31);
    std::vector<std::string> texts;
    // 97 is one more than six groups of 16, so each text ends one position further into a group
    // than the one before, and tails of every length from 0 to 15 occur.
    for (std::size_t length = 0; length < 9000; length += 97) {
        std::string text = testing::randomText(random, length, true);
        // Random end marks go first, since one near the start would stop every counter there and
        // leave the rest of the text untried.
        std::replace(text.begin(), text.end(), '\x1A', 'z');
        // Every third text gets a stop in its middle. Their lengths are multiples of 291, so
        // length % 5 goes through all five stops in turn: 291 takes the end mark at offset 145,
        // 582 takes 07h at offset 291.
        if (length % 3 == 0 && length > 0) {
            const char stops[] = {'\0', '\x1A', '\x07', '\x1B', '\x8D'};
            text[length / 2] = stops[length % 5];
        }
        texts.push_back(text);
    }
    // Each run fills 9000 bytes, or 562 whole groups, more than the 255 that a count kept in one
    // byte could hold. The nine bytes of "mac text\r" move the CR through all positions of a
    // group.
    for (const std::string& run : {"\t"s, "\r"s, "\n"s, "\r\n"s, "mac text\r"s}) {
        std::string text;
        while (text.size() < 9000) {
            text += run;
        }
        texts.push_back(text);
    }
    return texts;
}

// All four combinations. The end mark is a stop in each of them, even where both flags are false.
constexpr scan::Stops everyStops[] = {
    {.controls = true, .softLineEnds = true},
    {.controls = true, .softLineEnds = false},
    {.controls = false, .softLineEnds = true},
    {.controls = false, .softLineEnds = false},
};

// Where a scanner must stop, by the definition: at a control byte but TAB,
// LF and CR, or only at the end mark; and at 8Dh where it says so.
std::size_t firstStopIn(const std::string& text, scan::Stops stops) {
    // The byte is made unsigned first: where char is signed, 8Dh would be negative and pass for a
    // control below 20h. Without a stop the result is the size of the text, as if the stop came
    // just after it.
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<std::uint8_t>(text[at]);
        const bool control = stops.controls
                                 ? byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r'
                                 : byte == 0x1A;
        if (control || (stops.softLineEnds && byte == 0x8D)) {
            return at;
        }
    }
    return text.size();
}

// Each counter this build has, on its own: what it leaves must be the group
// that needs a look, and what it counts must be what the definition counts.
TEST(FormatGroupCounters, EachCountsAsTheDefinitionUpToTheFirstGroupThatNeedsALook) {
    for (const std::string& text : textsForCounters()) {
        for (scan::GroupScanner counter : scan::groupCounters()) {
            for (const scan::Stops stops : everyStops) {
                // Whether the bytes before this block ended in a CR. If they did, an LF at the
                // very start completes a CR LF that the counter must count.
                for (bool afterCarriageReturn : {false, true}) {
                    scan::GroupCounts counts;
                    counts.afterCarriageReturn = afterCarriageReturn;
                    const std::size_t done = counter(bytesOf(text), stops, counts);
                    const std::size_t firstStop = firstStopIn(text, stops);
                    // Whole groups only: a stop at offset 37 leaves 32 bytes done, and 100 bytes
                    // without a stop leave 96, the last 4 being for the caller.
                    ASSERT_EQ(done, firstStop - firstStop % 16);
                    // A CR put in front lets the definition see the pair across the edge. The part
                    // taken holds no end mark, as that is always a stop, so the definition reads
                    // all of it.
                    const std::string before = afterCarriageReturn ? "\r" : "";
                    const Findings expected = byTheDefinition(before + text.substr(0, done));
                    EXPECT_EQ(counts.crLfs, expected.crLf);
                    // The counters count all LFs and all CRs, those in pairs too, while Findings
                    // keeps the bare ones apart; hence the sums.
                    EXPECT_EQ(counts.lineFeeds, expected.crLf + expected.lf);
                    // The CR from before the block is not the counter's to count, but the
                    // definition sees it in front, so it is added here.
                    EXPECT_EQ(counts.carriageReturns + (afterCarriageReturn ? 1 : 0),
                              expected.crLf + expected.cr);
                    EXPECT_EQ(counts.tabs, expected.tabs);
                    // With no group done the flag must stay as it came in; otherwise it tells
                    // whether the last byte counted was a CR, ready for the next block.
                    EXPECT_EQ(counts.afterCarriageReturn,
                              done == 0 ? afterCarriageReturn : text[done - 1] == '\r');
                }
            }
        }
    }
}

// Texts of plain bytes with one other byte, of every value, at places
// around the edges of 16, 32 and 128 bytes.
std::vector<std::string> textsWithOneByteOfEachValue() {
    std::vector<std::string> texts;
    for (unsigned value = 0; value < 256; ++value) {
        // At place 0 an LF can complete a pair begun before the block; 15 and 16, 31 and 32, and
        // 127 and 128 lie on either side of an edge. The 400 bytes are 25 whole groups, so a value
        // that is no stop leaves no tail.
        for (std::size_t place : {0u, 15u, 16u, 31u, 32u, 100u, 127u, 128u, 129u, 300u}) {
            std::string text(400, 'a');
            text[place] = static_cast<char>(value);
            texts.push_back(text);
        }
    }
    return texts;
}

// Each skimming scanner stops where the counters do, and tells whether there
// is a CR LF, a CR and an LF as the definition does.
TEST(FormatGroupCounters, SkimmingTellsWhatDetectionNeedsUpToTheFirstGroupThatNeedsALook) {
    std::vector<std::string> texts = textsForCounters();
    const std::vector<std::string> single = textsWithOneByteOfEachValue();
    texts.insert(texts.end(), single.begin(), single.end());
    for (const std::string& text : texts) {
        for (const scan::Stops stops : everyStops) {
            for (bool afterCarriageReturn : {false, true}) {
                for (scan::GroupScanner skimmer : scan::groupSkimmers()) {
                    scan::GroupCounts counts;
                    counts.afterCarriageReturn = afterCarriageReturn;
                    const std::size_t done = skimmer(bytesOf(text), stops, counts);
                    const std::size_t firstStop = firstStopIn(text, stops);
                    ASSERT_EQ(done, firstStop - firstStop % 16);
                    const std::string before = afterCarriageReturn ? "\r" : "";
                    const Findings expected = byTheDefinition(before + text.substr(0, done));
                    // Only zero or not is compared, as a skimmer need not count exactly. Its tabs
                    // and its closing afterCarriageReturn are not looked at.
                    ASSERT_EQ(counts.crLfs != 0, expected.crLf != 0);
                    if (expected.crLf == 0) {  // a CR LF, past which nothing is told
                        EXPECT_EQ(counts.lineFeeds != 0, expected.lf != 0);
                        // Without a CR LF the CR put in front is a bare one and is in expected.cr,
                        // so only a count above 1 shows a CR in the text itself.
                        EXPECT_EQ(counts.carriageReturns != 0,
                                  expected.cr > (afterCarriageReturn ? 1 : 0));
                    }
                }
            }
        }
    }
}

// One file with the format expected without force and with it. The name becomes part of the test's
// name, so it must be unique within the table and fit for an identifier.
struct DetectionCase {
    const char* name;
    // A file with a NUL in it needs an s literal, as a plain one would end at the NUL.
    std::string file;
    TextFormat detected;
    TextFormat forced;
};

class FormatDetection : public ::testing::TestWithParam<DetectionCase> {};

TEST_P(FormatDetection, FollowsTheFirstRuleThatHolds) {
    TextSurvey survey;
    survey.add(bytesOf(GetParam().file));
    EXPECT_EQ(survey.detectedFormat(false), GetParam().detected);
    EXPECT_EQ(survey.detectedFormat(true), GetParam().forced);
}

constexpr TextFormat unixText = TextFormat::unixText;
constexpr TextFormat dosText = TextFormat::dosText;
constexpr TextFormat cpmText = TextFormat::cpmText;
constexpr TextFormat macText = TextFormat::macText;
constexpr TextFormat binary = TextFormat::binary;

// The rows fix the order of the rules. A NUL before any end mark makes binary, unless forced; then
// an end mark makes CP/M, then a single CR LF makes DOS, then CRs without an LF make Mac, and all
// else is Unix, the empty file too. What follows the end mark does not count: "a\n\x1A\r\n" is
// CP/M even though its CR LF would make DOS. Forcing skips only the NUL rule, so "a\r\n\0" becomes
// DOS and a lone NUL Unix.
INSTANTIATE_TEST_SUITE_P(
    Rules, FormatDetection,
    ::testing::Values(
        DetectionCase{"Empty", "", unixText, unixText},
        DetectionCase{"BareLf", "a\nb\n", unixText, unixText},
        DetectionCase{"BareCrsMakeMac", "a\rb\r", macText, macText},
        DetectionCase{"OneBareCrMakesMac", "a\r", macText, macText},
        DetectionCase{"CrAndLfApart", "a\r\rb\n", unixText, unixText},
        DetectionCase{"BareCrsAndOneLateLf", std::string(100, '\r') + "x\n", unixText, unixText},
        DetectionCase{"CrLfAmongBareCrsStaysDos", "a\rb\r\nc\r", dosText, dosText},
        DetectionCase{"EndMarkAfterBareCrsMakesCpm", "a\rb\r\x1A", cpmText, cpmText},
        DetectionCase{"LfOnlyAfterTheEndMarkOfBareCrs", "a\r\x1A\n", cpmText, cpmText},
        DetectionCase{"NulAmongBareCrs", "a\r\0"s, binary, macText},
        DetectionCase{"OneCrLfMakesDos", "a\nb\nc\r\n", dosText, dosText},
        DetectionCase{"EndMarkMakesCpm", "a\r\n\x1A", cpmText, cpmText},
        DetectionCase{"EndMarkWithoutLineEnds", "a\x1A", cpmText, cpmText},
        DetectionCase{"CrLfOnlyAfterTheEndMark", "a\n\x1A\r\n", cpmText, cpmText},
        DetectionCase{"NulMakesBinary", "a\r\n\0"s, binary, dosText},
        DetectionCase{"NulBeforeEndMark", "\0\x1A"s, binary, cpmText},
        DetectionCase{"NulOnlyAfterEndMark", "a\x1A\0"s, cpmText, cpmText},
        DetectionCase{"NulAlone", "\0"s, binary, unixText}),
    testing::CaseName());

}  // namespace
}  // namespace retrotext
