// Every kind of binary file is detected as binary, with the reason its
// signature gives, however it comes in blocks, and every conversion skips it
// unless forced; texts that begin like a signature, and the texts that old
// machines' programs write, stay text.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "format_texts.h"
#include "formats/text_conversion.h"
#include "formats/text_survey.h"
#include "support/binary_samples.h"
#include "support/case_name.h"
#include "support/temp_dir.h"

namespace retrotext {
namespace {

using testing::BinarySample;
using testing::bytesOf;

constexpr std::size_t wholeFile = std::numeric_limits<std::size_t>::max();
// A byte at a time, blocks that end inside every header, and the first
// block holding all of a signature's span.
constexpr std::size_t blockSizes[] = {1, 7, signatureSpan, wholeFile};

template <typename Scan>
Scan scannedInBlocks(const std::string& file, std::size_t blockSize) {
    Scan scan;
    const std::size_t sizes[] = {blockSize};
    testing::feedInBlocks(scan, file, sizes);
    return scan;
}

std::optional<std::string> binaryReasonOf(const std::string& file) {
    return scannedInBlocks<TextSurvey>(file, wholeFile)
        .evidence()
        .binaryReason(TextExtent::toFirstEndMark);
}

struct Judgement {
    Verdict verdict;
    std::optional<std::string> reason;
};

// As a program drives a conversion: blocks until the verdict is known, then
// finish().
Judgement convertedInBlocks(const ConversionRequest& request, const std::string& file,
                            std::size_t blockSize) {
    TextConversion conversion(request);
    std::vector<std::uint8_t> room(
        blockOutputRoom(std::min(blockSize, file.size()), conversion.growth()) + 1);
    for (std::size_t at = 0; at < file.size() && conversion.verdict() == Verdict::pending;) {
        const std::size_t n = std::min(blockSize, file.size() - at);
        conversion.convertBlock(bytesOf(file).subspan(at, n), room.data());
        at += n;
    }
    conversion.finish();
    return {conversion.verdict(), conversion.binaryReason()};
}

std::string blocksOf(std::size_t blockSize) {
    return blockSize == wholeFile ? "whole" : "blocks of " + std::to_string(blockSize);
}

class BinaryDetectionOfSample : public ::testing::TestWithParam<BinarySample> {};

TEST_P(BinaryDetectionOfSample, IsBinaryWithTheSameReasonInBlocksOfAnySize) {
    const BinarySample& sample = GetParam();
    const std::optional<std::string> reason = binaryReasonOf(sample.bytes);
    ASSERT_TRUE(reason.has_value()) << "taken for text";
    if (sample.reason != nullptr) {
        EXPECT_EQ(*reason, sample.reason);
    }
    for (std::size_t blockSize : blockSizes) {
        SCOPED_TRACE(blocksOf(blockSize));
        const auto survey = scannedInBlocks<TextSurvey>(sample.bytes, blockSize);
        EXPECT_EQ(survey.detectedFormat(false), TextFormat::binary);
        EXPECT_EQ(survey.evidence().binaryReason(TextExtent::toFirstEndMark), reason);
        const auto detector = scannedInBlocks<FormatDetector>(sample.bytes, blockSize);
        EXPECT_EQ(detector.evidence(), survey.evidence());
    }
}

TEST_P(BinaryDetectionOfSample, IsSkippedGoingToEveryFormatUnlessForced) {
    const BinarySample& sample = GetParam();
    const std::optional<std::string> reason = binaryReasonOf(sample.bytes);
    for (TextFormat target : testing::textFormats) {
        for (std::size_t blockSize : blockSizes) {
            SCOPED_TRACE(std::string(formatName(target)) + ", " + blocksOf(blockSize));
            const Judgement unforced =
                convertedInBlocks({.target = target}, sample.bytes, blockSize);
            EXPECT_EQ(unforced.verdict, Verdict::skipBinary);
            EXPECT_EQ(unforced.reason, reason);
            const Verdict forced =
                convertedInBlocks({.target = target, .force = true}, sample.bytes, blockSize)
                    .verdict;
            EXPECT_TRUE(forced == Verdict::convert || forced == Verdict::unchanged)
                << ::testing::PrintToString(forced);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, BinaryDetectionOfSample,
                         ::testing::ValuesIn(testing::binarySamples()), testing::CaseName());

struct TextCase {
    const char* name;
    std::string text;
    TextFormat detected;
};

void PrintTo(const TextCase& text, std::ostream* out) {
    *out << text.name;
}

class TextDetection : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextDetection, StaysTextInBlocksOfAnySizeAndIsNeverSkippedAsBinary) {
    const TextCase& c = GetParam();
    const std::optional<std::string> reason = binaryReasonOf(c.text);
    ASSERT_FALSE(reason.has_value()) << "binary (" << *reason << ")";
    for (std::size_t blockSize : blockSizes) {
        SCOPED_TRACE(blocksOf(blockSize));
        EXPECT_EQ(scannedInBlocks<TextSurvey>(c.text, blockSize).detectedFormat(false), c.detected);
        for (TextFormat target : testing::textFormats) {
            EXPECT_NE(convertedInBlocks({.target = target}, c.text, blockSize).verdict,
                      Verdict::skipBinary)
                << "to " << formatName(target);
        }
    }
}

// Lines of DOS text for a printer: ESC @ resets it, ESC E and ESC F turn
// bold on and off, ESC - 1 and ESC - 0 underlining; a form feed ends a page.
std::string printerText() {
    const std::string escape = "\x1B";
    std::string text = escape + "@";
    for (int page = 1; page <= 3; ++page) {
        text += escape + "ECHAPTER " + std::to_string(page) + escape + "F\r\n\r\n";
        for (int line = 0; line < 30; ++line) {
            text += "The \x1B-1quick\x1B-0 brown fox, line " + std::to_string(line) + ".\r\n";
        }
        text += "\x0C";
    }
    return text;
}

// Colours, cursor moves and CP437's blocks and shades.
std::string ansiArt() {
    std::string art = "\x1B[0m\x1B[2J";
    for (int row = 0; row < 20; ++row) {
        art += "\x1B[" + std::to_string(row % 8 + 30) + ";1m\xDB\xDB\xB2\xB2\xB1\xB0 \x1B[5C";
        art += "\x1B[0;44m\xDC\xDF\xDC\xDF \xC9\xCD\xCD\xBB\x1B[0m\r\n";
    }
    return art + "\x1B[0m";
}

constexpr TextFormat unixText = TextFormat::unixText;
constexpr TextFormat dosText = TextFormat::dosText;
constexpr TextFormat cpmText = TextFormat::cpmText;

// A CP/M text in one record, the rest of it filled with `fill`.
std::string inOneRecord(const std::string& text, char fill) {
    return text + "\x1A" + std::string(127 - text.size(), fill);
}

INSTANTIATE_TEST_SUITE_P(
    NearMisses, TextDetection,
    ::testing::Values(
        TextCase{"SharpMz", "MZ-80K notes\r\nThe monitor loads from ROM at 0000h.\r\n", dosText},
        TextCase{"Abstract", "ABSTRACT\r\nThis paper describes a text format.\r\n", dosText},
        TextCase{"Formula", "x^2 + y^2 = z^2\nholds for 3, 4 and 5.\n", unixText},
        // Two letters that make a zlib header with a window smaller than git's.
        TextCase{"GermanInUtf8",
                 "(Siehe unten) Gr\xC3\xB6\xC3\x9F"
                 "e und Gewicht\n",
                 unixText},
        TextCase{"XgaInLatin1",
                 "XGA r\xE9solution 1024\xD7"
                 "768\n",
                 unixText},
        TextCase{"RiffRaff", "RIFF raff and more\nof the same.\n", unixText},
        TextCase{"Bmw", "BMW 2002\n", unixText},
        TextCase{"PartsList", "P4 2 3 units\nP5 1 1 unit\n", unixText},
        TextCase{"GifWord", "GIF is a format\n", unixText},
        TextCase{"PkWord", "PK means penalty kick\n", unixText},
        // CP437's superscript two and square bullet.
        TextCase{"SuperscriptTwo", "v\xFD = u\xFD + 2as\r\n", dosText},
        TextCase{"SquareBullets", "\xFE item\r\n\xFE another item\r\n", dosText},
        TextCase{"EmptyCpmFile", testing::endMarks(128), cpmText},
        TextCase{"CpmPaddedWithNuls", inOneRecord("PROGRAM A;\r\nEND.\r\n", '\0'), cpmText},
        TextCase{"ShortCpmPaddedWithNuls", inOneRecord("v\xFD = 2as\r\n", '\0'), cpmText},
        // An empty text whose record still holds what the disk held before.
        TextCase{"EmptyCpmWithStaleLines",
                 "\x1A\r\nold text left in the record\r\n" + testing::endMarks(96), cpmText}),
    testing::CaseName());

INSTANTIATE_TEST_SUITE_P(
    RealTexts, TextDetection,
    ::testing::Values(TextCase{"WordStar", testing::wordStarDocument(), cpmText},
                      TextCase{"MsxGraphics", testing::msxGraphicsText(), cpmText},
                      TextCase{"DosPrinterCodes", printerText(), dosText},
                      TextCase{"AnsiArt", ansiArt(), dosText},
                      TextCase{
                          "Utf8",
                          "K\xC3\xB6ln gr\xC3\xBC\xC3\x9Ft Paris \xE2\x80\x94 \xC3\x89t\xC3\xA9 "
                          "\xC3\xA0 20\xC2\xB0, 5 \xE2\x82\xAC\xE2\x80\xA6\n",
                          unixText}),
    testing::CaseName());

// Two letters can make a zlib header: "x^" is git's at its compression
// levels 2 to 5. Followed by plain ASCII (above) it is text; followed by
// bytes above 7Fh, as compressed data is, it is taken for zlib data, so that
// no git object ever passes for text, a text in UTF-8 too.
TEST(TextDetection, TakesAZlibHeaderBeforeBytesAbove7FhForZlibData) {
    TextSurvey survey;
    survey.add(bytesOf("x^2 + y^2 = z\xC2\xB2 for every right triangle\n"));
    EXPECT_EQ(survey.evidence().binaryReason(TextExtent::toFirstEndMark), "zlib data");
}

TEST(TextDetection, TakesTheRepositorysSamplesForText) {
    const std::filesystem::path folder = std::filesystem::path(RETROTEXT_SOURCE_DIR) / "samples";
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    for (const std::filesystem::directory_entry& entry :
         std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".txt") {
            continue;
        }
        const std::string text = testing::readFile(entry.path());
        for (std::size_t blockSize : blockSizes) {
            const auto survey = scannedInBlocks<TextSurvey>(text, blockSize);
            EXPECT_NE(survey.detectedFormat(false), TextFormat::binary)
                << entry.path() << ", " << blocksOf(blockSize) << ": "
                << survey.evidence().binaryReason(TextExtent::toFirstEndMark).value_or("");
        }
    }
}

}  // namespace
}  // namespace retrotext
