// The details of a check line, as a person reads them.

#include "formats/survey_description.h"

#include <gtest/gtest.h>

#include <string>

#include "format_texts.h"
#include "support/case_name.h"

namespace retrotext {
namespace {

using namespace std::string_literals;
using testing::endMarks;

struct DescriptionCase {
    const char* name;
    std::string file;
    std::string description;
};

class FormatDescription : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(FormatDescription, SaysWhatTheFileHolds) {
    TextSurvey survey;
    survey.add(testing::bytesOf(GetParam().file));
    EXPECT_EQ(describeSurvey(survey), GetParam().description);
}

// Lines of 10 bytes: 9 letters and a line end.
std::string lines(int n, const std::string& lineEnd) {
    std::string text;
    for (int line = 0; line < n; ++line) {
        text += std::string(10 - lineEnd.size(), 'x') + lineEnd;
    }
    return text;
}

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
                        "1 LF line end, no tabs, first NUL at byte 4, no end mark, 7 bytes, "
                        "not whole 128-byte records"},
        DescriptionCase{"NulAfterTheEndMarkIsNotText", "a\x1A\0"s,
                        "no line ends, no tabs, end mark at byte 2 with 1 byte after it, 3 bytes, "
                        "not whole 128-byte records"}),
    testing::CaseName());

}  // namespace
}  // namespace retrotext
