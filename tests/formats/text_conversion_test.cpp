// A conversion writes what the table's filters write one after another, by
// their byte-by-byte definitions, and comes to the verdict the rules give, as
// soon as they give it, however the file comes in blocks.

#include "formats/text_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "format_texts.h"
#include "support/case_name.h"
#include "support/charset_reference.h"

namespace retrotext {
namespace {

using namespace std::string_literals;
using testing::bytesOf;
using testing::composed;
using testing::endMarks;

constexpr TextFormat unixText = TextFormat::unixText;
constexpr TextFormat dosText = TextFormat::dosText;
constexpr TextFormat cpmText = TextFormat::cpmText;
constexpr TextFormat macText = TextFormat::macText;

// The conversions as the table gives them, by the tools: CRSTRIP; ZTRIM then
// CRSTRIP; CRADD; ZTRIM then CRADD; CRADD then RECPAD, keeping the tabs or not;
// from and to mac, by macConversion().
std::vector<FilterKind> tableFilters(TextFormat from, TextFormat to, bool keepTabs) {
    if (from == macText || to == macText) {
        return {};
    }
    switch (to) {
        case unixText:
            if (from == unixText) {
                return {};
            }
            if (from == dosText) {
                return {FilterKind::crStrip};
            }
            return {FilterKind::endMarkCut, FilterKind::crStrip};
        case dosText:
            if (from == cpmText) {
                return {FilterKind::endMarkCut, FilterKind::lfWiden};
            }
            return {FilterKind::lfWiden};
        default:
            return {FilterKind::lfWiden,
                    keepTabs ? FilterKind::cpmRecordKeepingTabs : FilterKind::cpmRecord};
    }
}

// What the conversions from and to mac do, written out plainly: to mac, a CR
// LF and a bare LF each become a CR (cpm cut at its end mark first); from
// mac, a CR becomes an LF going to unix, and a bare CR a CR LF going to dos,
// and then to records going to cpm.
// Mac text has its tabs expanded (by blanked) once its CRs have LFs, as
// tab stops are counted from each LF.
std::string macConversion(TextFormat from, TextFormat to, bool keepTabs, std::string text,
                          const std::function<std::string(const std::string&)>& blanked) {
    if (from == to) {
        std::replace(text.begin(), text.end(), '\r', '\n');
        text = blanked(text);
        std::replace(text.begin(), text.end(), '\n', '\r');
        return text;
    }
    if (to == macText) {
        text = from == cpmText ? text.substr(0, text.find('\x1A')) : text;
        std::string mac;
        for (std::size_t at = 0; at < text.size(); ++at) {
            const bool lineFeedAfterCr = text[at] == '\n' && at > 0 && text[at - 1] == '\r';
            mac += lineFeedAfterCr ? "" : text[at] == '\n' ? "\r" : std::string(1, text[at]);
        }
        return mac;
    }
    std::string widened;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const bool bareCr = text[at] == '\r' && (at + 1 == text.size() || text[at + 1] != '\n');
        widened += text[at] != '\r' ? std::string(1, text[at])
                   : to == unixText ? "\n"
                   : bareCr         ? "\r\n"
                                    : "\r";
    }
    widened = blanked ? blanked(widened) : widened;
    const FilterKind record[] = {keepTabs ? FilterKind::cpmRecordKeepingTabs
                                          : FilterKind::cpmRecord};
    return to == cpmText ? composed(record, widened) : widened;
}

struct Outcome {
    Verdict verdict;
    std::string output;  // where the verdict is convert
};

bool endMarkIsOrdinary(std::optional<TextFormat> format) {
    return format == unixText || format == dosText || format == macText;
}

bool hasByteAbove7F(const std::string& text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<std::uint8_t>(c) > 0x7F; });
}

// What a conversion must come to, by the rules written out plainly.
// Tabs become blanks first, by the columns of the file as it is: one blank
// each (which going to cpm is the record filter's own way), or to the tab
// stops. With a character set (not wordstar), by its table: text from unix
// going to another format is encoded before all else, text going to unix
// decoded after all else, and a character or byte with no counterpart, or
// text from unix that is no UTF-8, fails; going to unix, a file that is
// UTF-8 with bytes above 7Fh is skipped.
Outcome byTheRules(const ConversionRequest& request, const std::string& file) {
    const TabRule tabs = request.tabs.value_or(
        TabRule{request.target == cpmText ? TabMode::oneBlank : TabMode::keep});
    const bool keepTabs = tabs.mode == TabMode::keep;
    const bool charset = request.charset != Charset::none;
    if (request.source && request.source == request.target &&
        (request.target == unixText || request.target == macText) && keepTabs && !charset) {
        return {Verdict::unchanged, ""};
    }
    const bool givenUnixOrDos = endMarkIsOrdinary(request.source);
    const bool cutToCpm = givenUnixOrDos && request.target == cpmText;
    const std::size_t cut = cutToCpm ? file.find('\x1A') : std::string::npos;
    if (!request.force) {
        // A signature stands at the start, stray control bytes nowhere.
        const std::size_t nul = testing::hasBinarySignature(file)
                                    ? 0
                                    : testing::bindingNulByTheRules(file, givenUnixOrDos);
        if (nul != std::string::npos || cut != std::string::npos) {
            return {nul < cut ? Verdict::skipBinary : Verdict::skipEndMark, ""};
        }
        if (testing::binaryByTheRules(file, givenUnixOrDos)) {
            return {Verdict::skipBinary, ""};
        }
        if (charset && request.target == unixText && testing::isUtf8(file) &&
            hasByteAbove7F(file)) {
            return {Verdict::skipUtf8, ""};
        }
    }
    const TextFormat from = request.source.value_or(testing::detectedByTheRules(file, true));
    std::optional<std::string> text = file;
    if (charset && from == unixText && request.target != unixText) {
        text = testing::isUtf8(file) ? testing::encodedByTheTable(request.charset, file)
                                     : std::nullopt;
    }
    if (!text) {
        return {Verdict::fail, ""};
    }
    const auto blanked = [&](const std::string& lines) {
        return keepTabs ? lines
                        : testing::expandTabsByColumns(
                              lines, tabs.mode == TabMode::expand ? tabs.width : 1);
    };
    const bool mac = from == macText || request.target == macText;
    std::optional<std::string> output =
        from == macText ? macConversion(from, request.target, keepTabs, *text, blanked)
        : mac           ? macConversion(from, request.target, keepTabs, blanked(*text), nullptr)
                        : composed(tableFilters(from, request.target, keepTabs), blanked(*text));
    if (charset && request.target == unixText) {
        output = testing::decodedByTheTable(request.charset, *output);
    }
    if (!output) {
        return {Verdict::fail, ""};
    }
    if (*output == file) {
        return {Verdict::unchanged, ""};
    }
    return {Verdict::convert, *output};
}

struct ConversionRun {
    Outcome outcome{Verdict::pending, ""};
    std::string broken;  // the rule a call broke, if any
    // How many bytes had been fed when the verdict was first known: 0 for at
    // once, one more than the file's size for only at finish().
    std::size_t knownAfter = 0;
};

// The conversion as a program drives it: the whole file looked ahead at
// first, as a program that holds it all in its buffer does (unless
// foreseeing), and foreseen where the filters still wait for its format,
// then blocks of blockSize, the output of each taken where the result says,
// until the verdict is known (or to the end of the file, with feedAll), then
// finish(). Each call is held to its room and its rules.
ConversionRun convertInBlocks(const ConversionRequest& request, const std::string& file,
                              std::size_t blockSize, bool feedAll, bool foreseeing = false) {
    TextConversion conversion(request);
    if (!foreseeing) {
        conversion.lookAhead(bytesOf(file), true);
    }
    if (conversion.needsForesightFirst()) {
        FormatDetector whole;
        whole.add(bytesOf(file));
        conversion.foresee(whole.evidence());
    }
    ConversionRun run;
    run.knownAfter = conversion.verdict() == Verdict::pending ? file.size() + 1 : 0;
    for (std::size_t at = 0; at < file.size();) {
        const Verdict before = conversion.verdict();
        if (before != Verdict::pending && !feedAll) {
            break;
        }
        const std::size_t n = std::min(blockSize, file.size() - at);
        const std::span<const std::uint8_t> block = bytesOf(file).subspan(at, n);
        const std::size_t room = blockOutputRoom(n, conversion.growth());
        std::vector<std::uint8_t> out(room + testing::guardSize, testing::untouched);
        const BlockResult result = conversion.convertBlock(block, out.data());
        at += n;
        if (!std::all_of(out.begin() + static_cast<long>(room), out.end(),
                         [](std::uint8_t b) { return b == testing::untouched; })) {
            run.broken = "wrote past its room";
        } else if (result.consumed != n) {
            run.broken = "did not take the whole block";
        } else if (before != Verdict::pending && conversion.verdict() != before) {
            run.broken = "changed its verdict";
        } else if (before != Verdict::pending && result.produced != 0) {
            run.broken = "wrote after its verdict";
        }
        if (!run.broken.empty()) {
            return run;
        }
        const std::uint8_t* written = result.unchanged ? block.data() : out.data();
        run.outcome.output.append(written, written + result.produced);
        if (before == Verdict::pending && conversion.verdict() != Verdict::pending) {
            run.knownAfter = at;
        }
    }
    const Verdict beforeFinish = conversion.verdict();
    const FilterTrailer trailer = conversion.finish();
    run.outcome.output.append(trailer.bytes.begin(),
                              trailer.bytes.begin() + static_cast<long>(trailer.count));
    run.outcome.verdict = conversion.verdict();
    if (beforeFinish != Verdict::pending && run.outcome.verdict != beforeFinish) {
        run.broken = "changed its verdict at finish";
    } else if (run.outcome.verdict == Verdict::pending) {
        run.broken = "gave no verdict at finish";
    }
    if (run.outcome.verdict != Verdict::convert) {
        run.outcome.output.clear();
    }
    return run;
}

std::string nameOf(std::optional<TabRule> tabs) {
    if (!tabs) {
        return "";
    }
    switch (tabs->mode) {
        case TabMode::keep:
            return " keeping tabs";
        case TabMode::oneBlank:
            return " tabs to blanks";
        case TabMode::expand:
            return " tabs expanded to " + std::to_string(tabs->width);
    }
    return "";
}

std::string nameOf(const ConversionRequest& request) {
    const std::string source = request.source ? std::string(formatName(*request.source)) : "auto";
    return source + " to " + std::string(formatName(request.target)) +
           (request.force ? " forced" : "") + (request.inputSize ? " size known" : "") +
           nameOf(request.tabs);
}

// Every source the command line can give (none: detected), every target,
// every rule for tabs (none: the target's own), tab stops of one column and
// of more than any line here holds among them.
std::vector<ConversionRequest> everyRequest(const std::string& file) {
    const std::optional<TabRule> tabRules[] = {
        std::nullopt,
        TabRule{TabMode::keep},
        TabRule{TabMode::oneBlank},
        TabRule{TabMode::expand, 1},
        TabRule{TabMode::expand, 3},
        TabRule{TabMode::expand, 8},
        TabRule{TabMode::expand, 80},
    };
    std::vector<ConversionRequest> requests;
    for (std::optional<TextFormat> source :
         {std::optional<TextFormat>(), std::optional(unixText), std::optional(dosText),
          std::optional(cpmText), std::optional(macText)}) {
        for (TextFormat target : testing::textFormats) {
            for (bool force : {false, true}) {
                for (bool sizeKnown : {false, true}) {
                    for (const std::optional<TabRule>& tabs : tabRules) {
                        requests.push_back(
                            {target, source, force,
                             sizeKnown ? std::optional<std::uint64_t>(file.size()) : std::nullopt,
                             tabs});
                    }
                }
            }
        }
    }
    return requests;
}

class FormatConversionOfSample : public ::testing::TestWithParam<testing::NamedText> {};

TEST_P(FormatConversionOfSample, ComesToWhatTheRulesSayInBlocksOfAnySize) {
    const std::string& file = GetParam().text;
    for (const ConversionRequest& request : everyRequest(file)) {
        const Outcome expected = byTheRules(request, file);
        for (std::size_t blockSize : {1, 7, 16, 33, 100000}) {
            for (bool feedAll : {false, true}) {
                const ConversionRun run = convertInBlocks(request, file, blockSize, feedAll);
                const ConversionRun foreseen =
                    convertInBlocks(request, file, blockSize, feedAll, true);
                ASSERT_EQ(foreseen.broken, "") << nameOf(request) << " foreseen";
                ASSERT_EQ(foreseen.outcome.verdict, run.outcome.verdict)
                    << nameOf(request) << " foreseen, blocks of " << blockSize;
                ASSERT_EQ(foreseen.outcome.output, run.outcome.output)
                    << nameOf(request) << " foreseen, blocks of " << blockSize;
                ASSERT_EQ(run.broken, "") << nameOf(request) << ", blocks of " << blockSize;
                ASSERT_EQ(run.outcome.verdict, expected.verdict)
                    << nameOf(request) << ", blocks of " << blockSize;
                ASSERT_EQ(run.outcome.output, expected.output)
                    << nameOf(request) << ", blocks of " << blockSize;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, FormatConversionOfSample,
                         ::testing::ValuesIn(testing::sampleTexts()), testing::CaseName());

// Every source, every target, forced or not, tabs kept or expanded, in
// each character set tried.
std::vector<ConversionRequest> everyCharsetRequest() {
    std::vector<ConversionRequest> requests;
    for (Charset charset : {Charset::cp437, Charset::msxJp, Charset::msx}) {
        for (std::optional<TextFormat> source :
             {std::optional<TextFormat>(), std::optional(unixText), std::optional(dosText),
              std::optional(cpmText)}) {
            for (TextFormat target : testing::textFormats) {
                for (bool force : {false, true}) {
                    for (const std::optional<TabRule>& tabs :
                         {std::optional<TabRule>(), std::optional(TabRule{TabMode::expand, 3})}) {
                        requests.push_back({.target = target,
                                            .source = source,
                                            .force = force,
                                            .tabs = tabs,
                                            .charset = charset});
                    }
                }
            }
        }
    }
    return requests;
}

// Texts of the old machines and of UTF-8, with characters that some sets
// lack, bytes that some have no character for, a byte-order mark, and
// bytes that are no UTF-8; the block sizes below split a three-byte
// character of UTF-8 and an MSX graphic's two bytes across blocks.
std::vector<testing::NamedText> charsetTexts() {
    return {
        {"Cp437Dos", "caf\x82\r\n\tna\x8Bve \xC9\xCD\xBB\r\n"},
        {"Cp437Cpm", "\x82t\x82\r\n\x1A\xFF\x90"},
        {"Utf8Unix", "caf\xC3\xA9\n\t\xE2\x95\x94\xE2\x95\x90\n"},
        {"Utf8WithAMark", "\xEF\xBB\xBFna\xC3\xAFve\n"},
        {"Utf8OfTheYen", "\xC2\xA5 and \\\n"},
        {"NoUtf8", "a\xC3(\n"},
        {"MsxGraphics", testing::msxGraphicsText()},
        {"MsxWithoutACharacter", "\x5C\x90\xFE\r\n"},
        {"Ascii", "plain\n\ttext\r\n"},
    };
}

class CharsetConversionOfSample : public ::testing::TestWithParam<testing::NamedText> {};

TEST_P(CharsetConversionOfSample, ComesToWhatTheTablesAndTheRulesSayInBlocksOfAnySize) {
    const std::string& file = GetParam().text;
    for (const ConversionRequest& request : everyCharsetRequest()) {
        const Outcome expected = byTheRules(request, file);
        for (std::size_t blockSize : {1, 2, 7, 100000}) {
            for (bool feedAll : {false, true}) {
                const ConversionRun run = convertInBlocks(request, file, blockSize, feedAll);
                const std::string name = nameOf(request) + " in " +
                                         std::string(testing::nameOf(request.charset)) +
                                         ", blocks of " + std::to_string(blockSize);
                ASSERT_EQ(run.broken, "") << name;
                ASSERT_EQ(run.outcome.verdict, expected.verdict) << name;
                ASSERT_EQ(run.outcome.output, expected.output) << name;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, CharsetConversionOfSample, ::testing::ValuesIn(charsetTexts()),
                         testing::CaseName());

struct VerdictCase {
    const char* name;
    std::string file;
    ConversionRequest request;
    Verdict verdict;
    std::size_t knownAfter;  // bytes fed, or atFinish
};

constexpr std::size_t atFinish = std::string::npos;

class FormatVerdict : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(FormatVerdict, IsKnownAsSoonAsTheRulesGiveIt) {
    const VerdictCase& c = GetParam();
    const ConversionRun run = convertInBlocks(c.request, c.file, 1, false);
    ASSERT_EQ(run.broken, "");
    EXPECT_EQ(run.outcome.verdict, c.verdict);
    EXPECT_EQ(run.knownAfter, c.knownAfter == atFinish ? c.file.size() + 1 : c.knownAfter);
}

ConversionRequest detectedTo(TextFormat target) {
    return {.target = target};
}

ConversionRequest given(TextFormat source, TextFormat target, bool force = false) {
    return {.target = target, .source = source, .force = force};
}

ConversionRequest forcedTo(TextFormat target) {
    return {.target = target, .force = true};
}

ConversionRequest forcedToWithSize(TextFormat target, std::size_t size) {
    return {.target = target, .force = true, .inputSize = size};
}

const std::string record = "A\r\n" + endMarks(125);
// Past the bytes that a signature may lie in, where a skip waits for them.
const std::string pastSignatures(600, 'a');

INSTANTIATE_TEST_SUITE_P(
    Rules, FormatVerdict,
    ::testing::Values(
        VerdictCase{"DetectedUnixToUnixStaysWithItsBareCrs", "a\rb\n", detectedTo(unixText),
                    Verdict::unchanged, atFinish},
        VerdictCase{"DetectedDosToUnix", "a\r\n", detectedTo(unixText), Verdict::convert, atFinish},
        VerdictCase{"DosToDosAsItIs", "a\r\nb\r\n", detectedTo(dosText), Verdict::unchanged,
                    atFinish},
        VerdictCase{"DosWithABareLfToDos", "a\r\nb\n", detectedTo(dosText), Verdict::convert,
                    atFinish},
        VerdictCase{"CpmInFormatToCpm", record, detectedTo(cpmText), Verdict::unchanged, atFinish},
        VerdictCase{"CpmGivenInFormatToCpm", record, given(cpmText, cpmText), Verdict::unchanged,
                    atFinish},
        VerdictCase{"CpmShortOfItsRecord", "A\r\n\x1A", detectedTo(cpmText), Verdict::convert,
                    atFinish},
        // Forced, nothing that follows can make it a skip: the verdict comes
        // as soon as the result differs. The tail is held to the trailer's
        // end marks: the x is the first to differ.
        VerdictCase{"CpmJunkDiffersAtItsFirstByte", "ab\x1A\x1Ax", forcedTo(cpmText),
                    Verdict::convert, 5},
        VerdictCase{"CpmLongerThanItsRecords", record + "\x1A", forcedTo(cpmText), Verdict::convert,
                    129},
        VerdictCase{"CpmOfAKnownSizeDiffersAtTheStop", record + "\x1A",
                    forcedToWithSize(cpmText, 129), Verdict::convert, 4},
        VerdictCase{"CpmToUnixDiffersAtTheMark", "ab\x1A", forcedTo(unixText), Verdict::convert, 3},
        // Unforced, a skip may yet turn up after the text.
        VerdictCase{"CpmToUnixUnforcedWaitsForTheEnd", "ab\x1A", detectedTo(unixText),
                    Verdict::convert, atFinish},
        VerdictCase{"CpmWithANulAfterItsRecords", record + "\0"s, detectedTo(cpmText),
                    Verdict::skipBinary, atFinish},
        VerdictCase{"EmptyToCpm", "", detectedTo(cpmText), Verdict::convert, atFinish},
        VerdictCase{"EmptyToUnix", "", detectedTo(unixText), Verdict::unchanged, atFinish},
        VerdictCase{"NulInText", "ab\r\n\0cd"s, detectedTo(dosText), Verdict::skipBinary, atFinish},
        VerdictCase{"NulInTextOnceTheSignaturesAreIn", "ab\r\n\0"s + pastSignatures,
                    detectedTo(dosText), Verdict::skipBinary, 512},
        VerdictCase{"NulInTextPastTheSignatures", pastSignatures + "\0"s, detectedTo(dosText),
                    Verdict::skipBinary, 601},
        VerdictCase{"SignatureOnceItsBytesAreIn", "\x89PNG\r\n\x1A\n"s + pastSignatures,
                    detectedTo(unixText), Verdict::skipBinary, 512},
        VerdictCase{"StrayControlsAtTheEnd", std::string(10, 0x07) + pastSignatures,
                    detectedTo(unixText), Verdict::skipBinary, atFinish},
        VerdictCase{"NulInTextForced", "ab\r\n\0cd"s, forcedTo(unixText), Verdict::convert,
                    atFinish},
        VerdictCase{"NulPaddingAfterTheEndMark", "ab\x1A\0"s, detectedTo(dosText), Verdict::convert,
                    atFinish},
        VerdictCase{"NulAfterTheEndMarkOfDosGiven", "ab\x1A\0"s, given(dosText, unixText),
                    Verdict::skipBinary, atFinish},
        VerdictCase{"NulAfterTheEndMarkOfCpmGiven", "ab\x1A\0"s, given(cpmText, unixText),
                    Verdict::convert, atFinish},
        VerdictCase{"EndMarkOfUnixGivenToCpm", pastSignatures + "\n\x1A\n",
                    given(unixText, cpmText), Verdict::skipEndMark, 602},
        VerdictCase{"EndMarkBeforeANulOfUnixGivenToCpm", "ab\n\x1A\0"s, given(unixText, cpmText),
                    Verdict::skipEndMark, atFinish},
        VerdictCase{"EndMarkBeforeStrayControlsOfUnixGivenToCpm", "ab\n\x1A\x07\x07"s,
                    given(unixText, cpmText), Verdict::skipEndMark, atFinish},
        VerdictCase{"EndMarkOfDosGivenToCpmForced", "ab\r\n\x1A", given(dosText, cpmText, true),
                    Verdict::convert, atFinish},
        VerdictCase{"EndMarkOfUnixGivenToDos", "a\n\x1A\n", given(unixText, dosText),
                    Verdict::convert, atFinish},
        VerdictCase{"UnixGivenToUnixAtOnce", "a\r\n\0"s, given(unixText, unixText),
                    Verdict::unchanged, 0},
        // Forced, a failure is known at its byte; else a skip may yet turn up.
        VerdictCase{"ByteWithoutACharacterForced",
                    "ab\xFF" + pastSignatures,
                    {.target = unixText, .force = true, .charset = Charset::msx},
                    Verdict::fail,
                    3},
        VerdictCase{"ByteWithoutACharacterWaitsForTheEnd",
                    "ab\xFF" + pastSignatures,
                    {.target = unixText, .charset = Charset::msx},
                    Verdict::fail,
                    atFinish},
        VerdictCase{
            "CharacterCutShortAtTheEnd",
            "caf\xC3",
            {.target = dosText, .source = unixText, .force = true, .charset = Charset::cp437},
            Verdict::fail,
            atFinish},
        VerdictCase{"Utf8AlreadyAtTheEnd",
                    "caf\xC3\xA9\n" + pastSignatures,
                    {.target = unixText, .charset = Charset::cp437},
                    Verdict::skipUtf8,
                    atFinish},
        VerdictCase{"Utf8DecodedWhereForced",
                    "caf\xC3\xA9\n",
                    {.target = unixText, .force = true, .charset = Charset::cp437},
                    Verdict::convert,
                    atFinish}),
    testing::CaseName());

// The block that shows the file is to be skipped is not converted: nothing
// of it is written.
TEST(FormatConversion, WritesNothingOnceTheFileIsSkipped) {
    TextConversion conversion(detectedTo(unixText));
    const std::string file = "a\r\nb\0\r\nc\r\n"s + pastSignatures;
    std::vector<std::uint8_t> out(blockOutputRoom(file.size(), conversion.growth()));
    const BlockResult block = conversion.convertBlock(bytesOf(file), out.data());
    EXPECT_EQ(conversion.verdict(), Verdict::skipBinary);
    EXPECT_EQ(block.produced, 0u);
    EXPECT_TRUE(block.stop);
    EXPECT_EQ(conversion.finish().count, 0u);
}

// The whole input foreseen as text, what its blocks show after all (it may
// have changed meanwhile) still makes it a skip, told by what they showed.
TEST(FormatConversion, ForeseenAsTextIsSkippedForWhatItsBlocksShowAfter) {
    const std::string text = pastSignatures + "\n";
    FormatDetector foreseen;
    foreseen.add(bytesOf(text));
    TextConversion conversion(detectedTo(dosText));
    std::vector<std::uint8_t> out(blockOutputRoom(text.size(), conversion.growth()));
    conversion.convertBlock(bytesOf(text), out.data());
    ASSERT_TRUE(conversion.needsForesight());
    conversion.foresee(foreseen.evidence());
    EXPECT_EQ(conversion.verdict(), Verdict::pending);
    conversion.convertBlock(bytesOf("\0"s), out.data());
    conversion.finish();
    EXPECT_EQ(conversion.verdict(), Verdict::skipBinary);
    EXPECT_EQ(conversion.binaryReason(), "NUL at byte " + std::to_string(text.size() + 1));
}

TEST(FormatConversion, TellsTheSourceFormatAsGivenOrDetected) {
    TextConversion detecting(detectedTo(unixText));
    std::vector<std::uint8_t> out(64);
    EXPECT_EQ(detecting.sourceFormat(), unixText);
    detecting.convertBlock(bytesOf("a\r\n"), out.data());
    EXPECT_EQ(detecting.sourceFormat(), dosText);
    detecting.convertBlock(bytesOf("\x1A"), out.data());
    EXPECT_EQ(detecting.sourceFormat(), cpmText);

    TextConversion givenDos(given(dosText, unixText));
    givenDos.convertBlock(bytesOf("a\n\x1A"), out.data());
    EXPECT_EQ(givenDos.sourceFormat(), dosText);
    EXPECT_TRUE(givenDos.evidence().firstEndMark.has_value());
}

// Unix text detected going to unix with its tabs changed keeps its bare CRs,
// dos text loses them, and mac text has them made LFs: where the whole input
// is not foreseen, the first block tells which, as it tells a stream's
// format.
TEST(FormatConversion, FiltersWaitingForTheFormatTakeItFromAllForeseenOrElseTheFirstBlock) {
    const struct {
        std::string file;
        std::string foreseen;
        std::string byFirstBlock;
    } cases[] = {
        {"\tx\n\r\r\n", "    x\n\n", "    x\n\r\r\n"},
        {"\tx\r\r\n", "    x\n", "    x\n\n\n"},
    };
    const ConversionRequest request{.target = unixText, .tabs = TabRule{TabMode::expand, 4}};
    for (const auto& c : cases) {
        FormatDetector whole;
        whole.add(bytesOf(c.file));
        for (const bool foreseen : {true, false}) {
            TextConversion conversion(request);
            ASSERT_TRUE(conversion.needsForesightFirst());
            if (foreseen) {
                conversion.foresee(whole.evidence());
            }
            std::string output;
            for (const std::string& block : {c.file.substr(0, 3), c.file.substr(3)}) {
                std::vector<std::uint8_t> out(blockOutputRoom(block.size(), conversion.growth()));
                const BlockResult result = conversion.convertBlock(bytesOf(block), out.data());
                output.append(
                    result.unchanged ? block.data() : reinterpret_cast<const char*>(out.data()),
                    result.produced);
            }
            conversion.finish();
            EXPECT_FALSE(conversion.needsForesightFirst());
            EXPECT_EQ(conversion.verdict(), Verdict::convert);
            EXPECT_EQ(output, foreseen ? c.foreseen : c.byFirstBlock) << "foreseen: " << foreseen;
        }
    }
}

// Bytes looked at ahead tell the filters where they rule out every format
// awaited, and else leave them to foresight: a mac file is told by its bytes
// only where they are all of it.
TEST(FormatConversion, LookingAheadSparesTheForesightWhereTheStartRulesTheAwaitedOut) {
    const struct {
        const char* name;
        std::string start;
        bool wholeInput;
        bool needsForesight;
    } cases[] = {
        {"LfRulesMacOut", "a\r\rb\n", false, false},
        {"BareCrsMayBeMac", "a\rb\r", false, true},
        {"NoLineEndYet", "abc", false, true},
        {"AllOfAMacFile", "a\rb\r", true, false},
        {"EmptyWhole", "", true, false},
    };
    for (const auto& c : cases) {
        TextConversion conversion(detectedTo(dosText));
        ASSERT_TRUE(conversion.needsForesightFirst());
        conversion.lookAhead(bytesOf(c.start), c.wholeInput);
        EXPECT_EQ(conversion.needsForesightFirst(), c.needsForesight) << c.name;
        EXPECT_EQ(conversion.verdict(), Verdict::pending) << c.name;
    }
    TextConversion mac(detectedTo(dosText));
    mac.lookAhead(bytesOf("a\rb\r"), true);
    std::vector<std::uint8_t> out(64);
    const BlockResult block = mac.convertBlock(bytesOf("a\rb\r"), out.data());
    EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<long>(block.produced)) +
                  std::string(1, static_cast<char>(mac.finish().bytes[0])),
              "a\r\nb\r\n");
    EXPECT_EQ(mac.verdict(), Verdict::convert);
}

}  // namespace
}  // namespace retrotext
