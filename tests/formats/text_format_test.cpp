// The format names of the command line, and why one set of filters per
// target can convert text while its format is still being detected.

#include "formats/text_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>

#include "format_texts.h"
#include "support/case_name.h"

namespace retrotext {
namespace {

using testing::composed;
using testing::detectedByTheRules;
using testing::sampleTexts;
using testing::textFormats;

struct NameCase {
    const char* name;
    std::string text;
    std::optional<TextFormat> format;
};

class FormatNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(FormatNames, ParsesAsTheCommandLineMeansIt) {
    EXPECT_EQ(parseTextFormat(GetParam().text), GetParam().format);
}

INSTANTIATE_TEST_SUITE_P(Names, FormatNames,
                         ::testing::Values(NameCase{"Unix", "unix", TextFormat::unixText},
                                           NameCase{"Dos", "dos", TextFormat::dosText},
                                           NameCase{"Cpm", "cpm", TextFormat::cpmText},
                                           NameCase{"MsxIsCpm", "msx", TextFormat::cpmText},
                                           NameCase{"Mac", "mac", TextFormat::macText},
                                           NameCase{"BinaryIsNoTarget", "binary", std::nullopt},
                                           NameCase{"Empty", "", std::nullopt},
                                           NameCase{"CaseCounts", "DOS", std::nullopt},
                                           NameCase{"NoBlanksAround", "unix ", std::nullopt},
                                           NameCase{"NoPrefix", "cp", std::nullopt}),
                         testing::CaseName());

TEST(FormatNames, EachTextFormatParsesFromItsOwnName) {
    for (TextFormat format : textFormats) {
        EXPECT_EQ(parseTextFormat(formatName(format)), format) << formatName(format);
    }
    EXPECT_EQ(formatName(TextFormat::binary), "binary");
}

// Random text of every format, each byte of meaning likely.
std::vector<std::string> manyTexts() {
    std::vector<std::string> texts;
    for (const testing::NamedText& sample : sampleTexts()) {
        texts.push_back(sample.text);
    }
    std::mt19937 random(23);
    std::uniform_int_distribution<std::size_t> length(0, 60);
    for (int sample = 0; sample < 400; ++sample) {
        std::string text = testing::randomText(random, length(random), sample % 2 == 0);
        if (sample % 3 == 0) {
            text.erase(std::remove(text.begin(), text.end(), '\x1A'), text.end());
        }
        texts.push_back(text);
    }
    return texts;
}

// What makes a single pass possible: whatever the format detected, the
// filters for a target convert as those for that format would.
TEST(FormatPlan, FiltersWhileDetectingConvertAsThoseOfTheFormatDetected) {
    for (const std::string& text : manyTexts()) {
        const TextFormat detected = detectedByTheRules(text, true);
        for (TextFormat target : textFormats) {
            if (!convertedWhileDetecting(detected, target)) {
                continue;
            }
            EXPECT_EQ(composed(filtersWhileDetecting(target), text),
                      composed(conversionFilters(detected, target), text))
                << formatName(detected) << " to " << formatName(target) << ": "
                << ::testing::PrintToString(text);
        }
    }
}

// And the one exception is real.
TEST(FormatPlan, FiltersWhileDetectingWouldDropTheBareCrsOfUnixText) {
    const std::string unixText = "a\rb\n";
    ASSERT_EQ(detectedByTheRules(unixText, false), TextFormat::unixText);
    EXPECT_TRUE(conversionFilters(TextFormat::unixText, TextFormat::unixText).empty());
    EXPECT_EQ(composed(filtersWhileDetecting(TextFormat::unixText), unixText), "ab\n");
}

// And so is the other: mac text would lose its line ends going to unix,
// keep them bare going to dos.
TEST(FormatPlan, FiltersWhileDetectingWouldRuinMacText) {
    const std::string macText = "a\rb\r";
    ASSERT_EQ(detectedByTheRules(macText, false), TextFormat::macText);
    EXPECT_EQ(composed(conversionFilters(TextFormat::macText, TextFormat::unixText), macText),
              "a\nb\n");
    EXPECT_EQ(composed(filtersWhileDetecting(TextFormat::unixText), macText), "ab");
    EXPECT_EQ(composed(filtersWhileDetecting(TextFormat::dosText), macText), macText);
    for (TextFormat target : textFormats) {
        EXPECT_EQ(convertedWhileDetecting(TextFormat::macText, target),
                  target == TextFormat::macText);
    }
}

TEST(FormatPlan, BinaryIsNeverConverted) {
    for (TextFormat format : textFormats) {
        EXPECT_TRUE(conversionFilters(TextFormat::binary, format).empty());
        EXPECT_TRUE(conversionFilters(format, TextFormat::binary).empty());
    }
    EXPECT_TRUE(filtersWhileDetecting(TextFormat::binary).empty());
}

}  // namespace
}  // namespace retrotext
