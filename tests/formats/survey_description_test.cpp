// The details of a check line, and what a conversion changes, as a person
// reads them.

#include "formats/survey_description.h"

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>

#include "format_texts.h"
#include "support/case_name.h"
#include "support/wordstar_sample.h"

namespace retrotext {
namespace {

using namespace std::string_literals;
using testing::endMarks;

// One file and the exact line said of it. The description is compared as a whole string, so the
// order of the phrases, the commas and the choice of singular or plural are all part of what a
// case checks.
struct DescriptionCase {
    const char* name;
    // May hold NULs, but a case with one in it has to spell its bytes with the s suffix, as
    // "Binary" does. A plain literal would convert to a string that stops at its first NUL, and
    // the case would quietly check a shorter file.
    std::string file;
    std::string description;
};

// Holds no state of its own, since each test builds a fresh survey. Two suites run on it: one on
// line ends, tabs, end marks and records, the other on bytes above 7Fh.
class FormatDescription : public ::testing::TestWithParam<DescriptionCase> {};

// The survey has its default reach here, not SurveyReach::wholeFile. The cases with bytes after
// the end mark rest on that: those bytes count towards the size and the "bytes after it", but not
// as line ends, tabs, NULs or characters.
TEST_P(FormatDescription, SaysWhatTheFileHolds) {
    TextSurvey survey;
    survey.add(testing::bytesOf(GetParam().file));
    EXPECT_EQ(describeSurvey(survey), GetParam().description);
}

// Lines of 10 bytes: 9 letters and a line end.
std::string lines(int n, const std::string& lineEnd) {
    // The letters fill up what the line end leaves of 10 bytes, so n lines take 10 * n bytes
    // whatever their line end, and the positions in the cases can be worked out by hand. A line
    // end of more than 10 bytes would wrap the unsigned subtraction around.
    std::string text;
    for (int line = 0; line < n; ++line) {
        text += std::string(10 - lineEnd.size(), 'x') + lineEnd;
    }
    return text;
}

// Positions count from 1, sizes in plain bytes. In "CpmInRecords" 10 lines take 100 bytes, so the
// end mark is byte 101; 28 end marks and 100 more bytes make 228, which leaves 127 after the first
// mark. In "Dos" 1200 + 30 + 12 bytes make 1242, which is 9 records and 90 bytes over, hence "not
// whole".
INSTANTIATE_TEST_SUITE_P(
    Files, FormatDescription,
    ::testing::Values(
        DescriptionCase{"Empty", "", "no line ends, no tabs, no end mark, 0 bytes"},
        DescriptionCase{"Dos", lines(120, "\r\n") + lines(3, "\n") + std::string(12, '\t'),
                        "120 CR LF and 3 LF line ends, 12 tabs, no end mark, 1242 bytes, "
                        "not whole 128-byte records"},
        DescriptionCase{"EveryKindAndOneOfEach", "\ta\r\nb\nc\r",
                        "1 CR LF, 1 LF and 1 CR line ends, 1 tab, no end mark, 8 bytes, "
                        "not whole 128-byte records"},
        DescriptionCase{"OneLineEnd", "a\n",
                        "1 LF line end, no tabs, no end mark, 2 bytes, "
                        "not whole 128-byte records"},
        DescriptionCase{"OneByte", "a",
                        "no line ends, no tabs, no end mark, 1 byte, "
                        "not whole 128-byte records"},
        DescriptionCase{"CpmInRecords", lines(10, "\r\n") + endMarks(28) + lines(10, "\n"),
                        "10 CR LF line ends, no tabs, end mark at byte 101 with 127 bytes after "
                        "it, 228 bytes, not whole 128-byte records"},
        DescriptionCase{"CpmInWholeRecords", lines(25, "\r\n") + endMarks(6),
                        "25 CR LF line ends, no tabs, end mark at byte 251 with 5 bytes after "
                        "it, 256 bytes in 2 whole 128-byte records"},
        DescriptionCase{"OneRecord", std::string(127, 'a') + endMarks(1),
                        "no line ends, no tabs, end mark at byte 128 with nothing after it, "
                        "128 bytes in 1 whole 128-byte record"},
        DescriptionCase{"OneByteAfterTheEndMark", "a\x1A\x1A",
                        "no line ends, no tabs, end mark at byte 2 with 1 byte after it, 3 bytes, "
                        "not whole 128-byte records"},
        DescriptionCase{"LineEndsAfterTheEndMarkAreNotText", "a\r\n\x1A\n\n\t",
                        "1 CR LF line end, no tabs, end mark at byte 4 with 3 bytes after it, "
                        "7 bytes, not whole 128-byte records"},
        DescriptionCase{"Binary", "MZ\x90\0\x03\0\n"s,
                        "1 LF line end, no tabs, 1 byte above 7Fh, not UTF-8 at byte 3, first "
                        "NUL at byte 4, no end mark, 7 bytes, not whole 128-byte records"},
        DescriptionCase{"NulAfterTheEndMarkIsNotText", "a\x1A\0"s,
                        "no line ends, no tabs, end mark at byte 2 with 1 byte after it, 3 bytes, "
                        "not whole 128-byte records"},
        DescriptionCase{
            "WordStarDocument", testing::wordStarSample,
            "WordStar document, 2 CR LF and 2 LF line ends, no tabs, 14 bytes above 7Fh, not "
            "UTF-8 at byte 11, no end mark, 102 bytes, not whole 128-byte records"}),
    testing::CaseName());

// A file and whether it is to be called a WordStar document. The cases that expect false matter as
// much as the others: they hold the same bytes, such as 8Dh before LF or the 02h control, in files
// that are something else.
struct WordStarCase {
    const char* name;
    std::string file;
    bool wordStar;
};

// Joins the copies with nothing between them, so the text has to bring its own line ends. Zero
// times gives an empty string.
std::string repeated(const std::string& text, std::size_t times) {
    std::string all;
    for (std::size_t k = 0; k < times; ++k) {
        all += text;
    }
    return all;
}

// Kept apart from FormatDescription because it asks the survey's evidence directly and not the
// words made from it, and because it feeds each file in more than one block size.
class WordStarRecognition : public ::testing::TestWithParam<WordStarCase> {};

// In blocks of one byte too, which hold the 8Dh of a soft line end apart
// from the bytes on either side of it.
TEST_P(WordStarRecognition, SaysWordStarOnlyOfAWordStarDocument) {
    // One byte at a time puts a block edge between any two bytes, so whatever the survey needs to
    // remember from one byte to the next must outlive the block. The size of 100000 takes the
    // files spelled out in this suite in a single block. Both must give the same verdict.
    for (std::size_t blockSize : {1, 100000}) {
        TextSurvey survey;
        const std::size_t sizes[] = {blockSize};
        testing::feedInBlocks(survey, GetParam().file, sizes);
        // Asked only once the whole file is in, as the evidence builds up from block to block.
        EXPECT_EQ(survey.evidence().wordStar.sayWordStar(), GetParam().wordStar)
            << "blocks of " << blockSize;
    }
}

// Justified: bit 7 on each word's last letter and on soft blanks.
const std::string justifiedParagraph =
    "Thi\xF3 \xA0tex\xF4 i\xF3 justified\x8D\nacros\xF3 tw\xEF \xA0line\xF3\x8D\nan\xE4 ends.\r\n";

// "JudgedByItsFirst64SoftLineEnds" has 64 unmarked soft line ends and then 100 after a marked
// letter. Over all 164 the marked ones would be the majority, so the case fails if the later ones
// are counted. "HalfOfThemMarked" alternates, which makes 32 of the first 64 marked: exactly half
// is enough. Literals are split after "\x02" where a letter from a to f follows, because a hex
// escape would take that letter as another digit.
INSTANTIATE_TEST_SUITE_P(
    Files, WordStarRecognition,
    ::testing::Values(
        WordStarCase{"Sample", testing::wordStarSample, true},
        WordStarCase{"Paragraphs", testing::wordStarDocument(), true},
        WordStarCase{"JustifiedWithoutPrintControls", justifiedParagraph, true},
        WordStarCase{"SoftLineEndAfterAPlainLetterWithAPrintControl",
                     "a \x02"
                     "bold\x02 line\x8D\nends\r\n",
                     true},
        WordStarCase{"JudgedByItsFirst64SoftLineEnds",
                     repeated("plain\x8D\n", 64) + repeated("marke\xE4\x8D\n", 100), false},
        WordStarCase{"HalfOfThemMarked", repeated("plain\x8D\nmarke\xE4\x8D\n", 40), true},
        WordStarCase{"PlainAscii", "Hello there.\r\nA plain text\r\n.pa is no command\r\n", false},
        WordStarCase{"PrintControlsWithoutSoftLineEnds",
                     "\x02"
                     "bold\x02 text\r\n",
                     false},
        // "cos\x8D" is "così" in CP437, at the end of a unix line.
        WordStarCase{"Cp437Accents", "\x82 cos\x8D\nperch\x82 \x8A\x85 caff\x8A\n", false},
        // "AQU\xC3\x8D" is "AQUÍ" in UTF-8.
        WordStarCase{"Utf8", "caf\xC3\xA9 na\xC3\xAFve AQU\xC3\x8D\nS\xC3\x8D\n", false},
        WordStarCase{"SoftLineEndAfterTheEndMarkIsNoText", "plain\r\n\x1Ath\xE5\x8D\n", false}),
    testing::CaseName());

// What the text's bytes above 7Fh are: nothing said of ASCII, as above.
INSTANTIATE_TEST_SUITE_P(
    Characters, FormatDescription,
    ::testing::Values(
        DescriptionCase{"Cp437",
                        "Gr\x81\xE1"
                        "e, \x9B 12\r\n",
                        "1 CR LF line end, no tabs, 3 bytes above 7Fh, not UTF-8 at byte 3, no "
                        "end mark, 13 bytes, not whole 128-byte records"},
        DescriptionCase{"OneByteAbove7F", "\xE9",
                        "no line ends, no tabs, 1 byte above 7Fh, not UTF-8 at byte 1, no end "
                        "mark, 1 byte, not whole 128-byte records"},
        DescriptionCase{"Utf8",
                        "Gr\xC3\xBC\xC3\x9F"
                        "e, 12 \xE2\x82\xAC\n",
                        "1 LF line end, no tabs, 7 bytes above 7Fh, valid UTF-8, no end mark, "
                        "16 bytes, not whole 128-byte records"},
        DescriptionCase{"Utf8WithByteOrderMark",
                        "\xEF\xBB\xBF\tGr\xC3\xBC\xC3\x9F"
                        "e\n",
                        "1 LF line end, 1 tab, UTF-8 byte-order mark, 7 bytes above 7Fh, valid "
                        "UTF-8, no end mark, 12 bytes, not whole 128-byte records"},
        DescriptionCase{"ByteOrderMarkBeforeCp437",
                        "\xEF\xBB\xBFGr\x81\xE1"
                        "e\n",
                        "1 LF line end, no tabs, UTF-8 byte-order mark, 5 bytes above 7Fh, not "
                        "UTF-8 at byte 6, no end mark, 9 bytes, not whole 128-byte records"},
        DescriptionCase{"Utf8CutByTheEndMark", "caf\xC3\x1A\xA9",
                        "no line ends, no tabs, 1 byte above 7Fh, not UTF-8 at byte 4, end mark "
                        "at byte 5 with 1 byte after it, 6 bytes, not whole 128-byte records"},
        DescriptionCase{"BytesAfterTheEndMarkAreNotText", "caf\xC3\xA9\r\n\x1A\xFF\xFE",
                        "1 CR LF line end, no tabs, 2 bytes above 7Fh, valid UTF-8, end mark at "
                        "byte 8 with 2 bytes after it, 10 bytes, not whole 128-byte records"},
        DescriptionCase{"AsciiBeforeTheEndMark", "cafe\r\n\x1A\xFF\xFE",
                        "1 CR LF line end, no tabs, end mark at byte 7 with 2 bytes after it, 9 "
                        "bytes, not whole 128-byte records"}),
    testing::CaseName());

// A file, where it comes from, what is asked of the conversion, and the line that must result. The
// cases are written as aggregates, so the order of the fields is the order of the values in each
// case below.
struct ChangeCase {
    const char* name;
    std::string file;
    std::optional<TextFormat> from;  // none: detected
    // Target, and optionally a tab rule and a charset. Most cases build it with to(); those with a
    // charset spell it out.
    ConversionRequest request;
    std::string description;
    // Last, and with an initializer, so that cases without notes can leave it out. {3, true}
    // stands for 3 characters substituted and the byte-order mark dropped. No conversion runs in
    // these cases, so the notes are simply handed to the description.
    FilterNotes notes{};  // what the filters told besides their bytes
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ChangeCase. Without it a failure would print the parameter as a dump of its raw bytes.
void PrintTo(const ChangeCase& c, std::ostream* out) {
    *out << c.name;
}

constexpr TextFormat unixText = TextFormat::unixText;
constexpr TextFormat dosText = TextFormat::dosText;
constexpr TextFormat cpmText = TextFormat::cpmText;

// The format that the description takes as the source: the one given, or else the one detected.
// The survey here has the default reach, unlike the one that supplies the counts, so the two are
// made separately from the same file.
TextFormat sourceOf(const std::string& file, std::optional<TextFormat> from) {
    TextSurvey survey;
    survey.add(testing::bytesOf(file));
    // The argument of value_or is evaluated in either case, so detection runs even when a format
    // is given; its answer is then dropped.
    return from.value_or(survey.detectedFormat(true));
}

// A source given as dos or unix does not end at an end mark, so its line ends must be counted to
// the end of the file. "GivenDosPastItsEndMark" shows it: of its 2 CR LF, one comes after the 1Ah,
// and so does the bare CR. A survey with the default reach would miss both.
TextSurvey wholeSurveyOf(const std::string& file, std::span<const std::size_t> blocks) {
    TextSurvey survey(SurveyReach::wholeFile);
    testing::feedInBlocks(survey, file, blocks);
    return survey;
}

// Compares fixed files with fixed words. The test over all sample texts at the end checks the same
// function against the filters themselves.
class ChangeDescription : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ChangeDescription, SaysWhatTheConversionChanges) {
    const ChangeCase& c = GetParam();
    // One more than the file's size, so that the file fits in one block and the empty file does
    // not ask for blocks of 0 bytes.
    const std::size_t whole[] = {c.file.size() + 1};
    EXPECT_EQ(
        describeChanges(wholeSurveyOf(c.file, whole), sourceOf(c.file, c.from), c.request, c.notes),
        c.description);
}

// A record of text in CP/M's form: `text`, then end marks to its end.
std::string inOneRecord(const std::string& text) {
    // The text may take at most 128 bytes, since the count of end marks is what it leaves of the
    // record. An empty text gives a record of 128 end marks, and a text of exactly 128 bytes gets
    // none.
    return text + endMarks(128 - text.size());
}

// Without a tab rule the target's own habit holds: going to cpm a tab becomes a blank, as
// "CpmTabsOnly" expects. To keep tabs in a cpm file the rule has to say so, as in
// "TabsKeptGoingToCpm".
ConversionRequest to(TextFormat target, std::optional<TabRule> tabs = std::nullopt) {
    return {.target = target, .tabs = tabs};
}

// Expanding can lengthen the text, and so disturb the padding of a file that was in whole records.
// In "TabsExpandedGoingToCpm" the 4 bytes of text become 7, so 121 end marks fill the record where
// there were 124, and the description must mention the padding too.
constexpr TabRule expandBy4{TabMode::expand, 4};
// One byte for one byte, so this rule leaves sizes and padding as they are.
constexpr TabRule blanks{TabMode::oneBlank};

// The padding cases turn on one byte. inOneRecord("a\nb\r\n") is 5 bytes and 123 end marks; with
// the added CR the text takes 6, so only 122 marks fit and the padding is redone. Cut to 127 bytes
// the same file has 122 marks already, and only the line end is named. "CpmInItsRecords" ends in a
// whole record of end marks too many, so its padding changes although its text does not.
INSTANTIATE_TEST_SUITE_P(
    Files, ChangeDescription,
    ::testing::Values(
        ChangeCase{"DosToUnix", "a\r\nb\r\n", {}, to(unixText), "dos -> unix: 2 CR LF to LF"},
        ChangeCase{"BareCrsGoGivenDos", "a\r\nb\rc\r", dosText, to(unixText),
                   "dos -> unix: 1 CR LF to LF, 2 bare CRs dropped"},
        ChangeCase{"CpmToUnix",
                   "a\r\nb\r\r\n\x1A" + std::string(61, 'j'),
                   {},
                   to(unixText),
                   "cpm -> unix: 2 CR LF to LF, 1 bare CR dropped, end mark and 61 bytes after "
                   "it dropped"},
        ChangeCase{"CpmToDosEndMarkAlone",
                   "a\nb\r\n\x1A",
                   {},
                   to(dosText),
                   "cpm -> dos: 1 LF to CR LF, end mark dropped"},
        ChangeCase{
            "UnixToDosKeepsBareCrs", "a\rb\n", {}, to(dosText), "unix -> dos: 1 LF to CR LF"},
        ChangeCase{"UnixToCpm",
                   "\ta\nb\n",
                   {},
                   to(cpmText),
                   "unix -> cpm: 2 LF to CR LF, 1 tab to a blank, end mark and padding to whole "
                   "128-byte records added"},
        ChangeCase{"EmptyToCpm",
                   "",
                   {},
                   to(cpmText),
                   "unix -> cpm: end mark and padding to whole 128-byte records added"},
        ChangeCase{"CpmTabsOnly",
                   inOneRecord("\ta\t\r\n\tb\r\n"),
                   {},
                   to(cpmText),
                   "cpm -> cpm: 3 tabs to blanks"},
        ChangeCase{"CpmShortOfItsRecord",
                   "a\r\n\x1A",
                   {},
                   to(cpmText),
                   "cpm -> cpm: padding after the end mark redone to whole 128-byte records"},
        ChangeCase{"CpmPaddedWithJunk",
                   inOneRecord("a\r\n\x1A\x1Ajunk"),
                   {},
                   to(cpmText),
                   "cpm -> cpm: padding after the end mark redone to whole 128-byte records"},
        ChangeCase{"CpmRecordGrownByItsCr",
                   inOneRecord("a\nb\r\n"),
                   {},
                   to(cpmText),
                   "cpm -> cpm: 1 LF to CR LF, padding after the end mark redone to whole "
                   "128-byte records"},
        ChangeCase{"CpmPaddingRightOnceWidened",
                   inOneRecord("a\nb\r\n").substr(0, 127),
                   {},
                   to(cpmText),
                   "cpm -> cpm: 1 LF to CR LF"},
        ChangeCase{"CpmInItsRecords",
                   inOneRecord("a\r\n") + inOneRecord(""),
                   {},
                   to(cpmText),
                   "cpm -> cpm: padding after the end mark redone to whole 128-byte records"},
        ChangeCase{"AlreadyCpm", inOneRecord("a\r\nb\r\n"), {}, to(cpmText), "already cpm"},
        ChangeCase{"AlreadyUnixWithBareCrs", "a\rb\n", {}, to(unixText), "already unix"},
        ChangeCase{"EmptyToUnix", "", {}, to(unixText), "already unix"},
        ChangeCase{"CpmWithoutEndMarkGiven", "a\r\n", cpmText, to(dosText), "already dos"},
        ChangeCase{"GivenDosPastItsEndMark", "a\r\n\x1A\rb\r\n", dosText, to(unixText),
                   "dos -> unix: 2 CR LF to LF, 1 bare CR dropped"},
        ChangeCase{"GivenUnixPastItsEndMark", "a\n\x1A\nb\r", unixText, to(dosText),
                   "unix -> dos: 2 LF to CR LF"},
        ChangeCase{"CrLfAcrossTheEndMarkIsNone", "a\r\x1A\n", unixText, to(dosText),
                   "unix -> dos: 1 LF to CR LF"},
        ChangeCase{"GivenDosForcedToCpm", "a\n\x1A\n", dosText, to(cpmText),
                   "dos -> cpm: 1 LF to CR LF, padding after the end mark redone to whole "
                   "128-byte records"},
        ChangeCase{"TabsExpanded",
                   "\ta\n",
                   {},
                   to(dosText, expandBy4),
                   "unix -> dos: 1 LF to CR LF, 1 tab expanded to stops every 4 columns"},
        ChangeCase{"TabsExpandedGoingToCpm",
                   inOneRecord("\ta\r\n"),
                   {},
                   to(cpmText, expandBy4),
                   "cpm -> cpm: 1 tab expanded to stops every 4 columns, padding after the end "
                   "mark redone to whole 128-byte records"},
        ChangeCase{"TabsBlankedGoingToUnix",
                   "\t\tb\r\n",
                   {},
                   to(unixText, blanks),
                   "dos -> unix: 1 CR LF to LF, 2 tabs to blanks"},
        ChangeCase{"MacToDos", "a\rb\r", {}, to(dosText), "mac -> dos: 2 CR to CR LF"},
        ChangeCase{"MacToUnix", "a\rb\r", {}, to(unixText), "mac -> unix: 2 CR to LF"},
        ChangeCase{"DosToMac",
                   "a\r\nb\n",
                   {},
                   to(TextFormat::macText),
                   "dos -> mac: 1 CR LF to CR, 1 LF to CR"},
        ChangeCase{"MacToMac", "a\rb\r", {}, to(TextFormat::macText), "already mac"},
        ChangeCase{"TabsKeptGoingToCpm",
                   inOneRecord("\ta\r\n"),
                   {},
                   to(cpmText, TabRule{TabMode::keep}),
                   "already cpm"},
        // The notes say what the survey cannot: they alone make a change.
        ChangeCase{"SubstitutionsAndTheMarkDropped",
                   "a\n",
                   {},
                   {.target = dosText, .charset = Charset::msx},
                   "unix -> dos: encoded into msx, 1 LF to CR LF, 3 characters substituted, "
                   "byte-order mark dropped",
                   {3, true}},
        ChangeCase{"DecodedGoingToUnix",
                   "a\r\n",
                   {},
                   {.target = unixText, .charset = Charset::cp437},
                   "dos -> unix: 1 CR LF to LF, decoded from cp437"},
        ChangeCase{"CharactersPassBetweenOldFormats",
                   "a\r\n",
                   {},
                   {.target = cpmText, .charset = Charset::cp437},
                   "dos -> cpm: end mark and padding to whole 128-byte records added"},
        ChangeCase{"OneSubstitutionAlone",
                   "a\r\n",
                   {},
                   to(dosText),
                   "dos -> dos: 1 character substituted",
                   {1, false}}),
    testing::CaseName());

// What a description's counts say the conversion does to the file's size.
std::int64_t sizeChangeSaid(const std::string& description) {
    // The number captured by the pattern's first group, or 0 where the phrase is absent, so a
    // change that is not mentioned adds nothing to the sum.
    const auto count = [&](const char* pattern) -> std::int64_t {
        std::smatch match;
        return std::regex_search(description, match, std::regex(pattern))
                   ? std::stoll(match[1].str())
                   : 0;
    };
    // An end mark with nothing after it is dropped in other words than one with bytes after it,
    // and those words carry no number. Either way the mark itself is one byte, taken off at the
    // end of the sum.
    const bool endMarkAlone = description.find("end mark dropped") != std::string::npos;
    // Each phrase counts by the bytes it adds or removes; LF to CR and CR to LF change no size and
    // are left out. For "CpmToUnix" that is -2 for the CR LFs, -1 for the bare CR, -61 for the
    // bytes after the mark and -1 for the mark: -65, from 69 bytes to the 4 of "a\nb\n". The
    // pattern ending in (,|$) takes CR only where the phrase ends there, so that CR LF cannot
    // match it.
    return count(R"((\d+) LF to CR LF)") - count(R"((\d+) CR LF to LF)") +
           count(R"((\d+) CR to CR LF)") - count(R"((\d+) CR LF to CR(,|$))") -
           count(R"((\d+) bare CRs? dropped)") - count(R"(end mark and (\d+) bytes? after)") -
           (description.find("end mark and") != std::string::npos || endMarkAlone ? 1 : 0);
}

// The words hold to the conversion itself, by the filters' definitions,
// for every text, source and target, however the survey gets the file: it
// is "already" in the format exactly where the conversion leaves it as it
// is, and, but where padding is added, its counts add up to the change of
// size.
TEST(ChangeDescriptionOfEveryText, HoldsToWhatTheFiltersDo) {
    // Uneven sizes, so that block edges fall at different places in the texts. The counts must not
    // depend on where they fall.
    const std::size_t blocks[] = {1, 7, 16, 33, 4096};
    for (const testing::NamedText& sample : testing::sampleTexts()) {
        // The empty optional comes first and stands for detection; the other four force each
        // format on each text, including texts that are plainly something else.
        for (const std::optional<TextFormat> from :
             {std::optional<TextFormat>{}, std::optional(unixText), std::optional(dosText),
              std::optional(cpmText), std::optional(TextFormat::macText)}) {
            for (const TextFormat target : testing::textFormats) {
                const TextFormat source = sourceOf(sample.text, from);
                SCOPED_TRACE(std::string(sample.name) + " " + std::string(formatName(source)) +
                             " to " + std::string(formatName(target)));
                // What the description is measured against: the bytes the filters make of the
                // text, worked out without any survey.
                const std::string converted =
                    testing::composed(conversionFilters(source, target), sample.text);
                // The request carries no tab rule and no charset, to match the filters above,
                // which are chosen by source and target alone.
                const std::string said =
                    describeChanges(wholeSurveyOf(sample.text, blocks), source, to(target));
                // An equality of two truths, so it fails both ways: when "already" is said of a
                // text that the filters change, and when a change is told of a text that they
                // leave alone.
                EXPECT_EQ(said == alreadyIn(target), converted == sample.text) << said;
                // The words for added padding give no number of bytes, so no size can be worked
                // out for a cpm target. "end mark and padding" would also match the search for a
                // dropped end mark in sizeChangeSaid.
                if (target != cpmText) {
                    // Both sizes are made signed before subtracting, since most of these
                    // conversions can shrink a text and an unsigned difference would wrap around.
                    EXPECT_EQ(sizeChangeSaid(said),
                              static_cast<std::int64_t>(converted.size()) -
                                  static_cast<std::int64_t>(sample.text.size()))
                        << said;
                }
            }
        }
    }
}

}  // namespace
}  // namespace retrotext
