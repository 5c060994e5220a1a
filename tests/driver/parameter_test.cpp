/*
 * Checks that firstParameter returns the first unbroken run of bytes above 20h in the argument
 * text, and an empty string where there is none.
 */
#include "driver/parameter.h"

#include <gtest/gtest.h>

#include "support/case_name.h"

namespace retrotext {
namespace {

struct Case {
    const char* name;
    std::string argumentText;
    std::string parameter;
};

class FirstParameter : public ::testing::TestWithParam<Case> {};

TEST_P(FirstParameter, IsTheFirstRunOfBytesAbove20h) {
    EXPECT_EQ(firstParameter(GetParam().argumentText), GetParam().parameter);
}

// Bytes from 80h up count as above 20h, so comparing them as signed chars would break
// HighBytesBelongToTheName. The literal with \x1F is split because a hex escape would take the
// following B as one more digit.
INSTANTIATE_TEST_SUITE_P(
    Rule, FirstParameter,
    ::testing::Values(Case{"Empty", "", ""}, Case{"OnlySeparators", " \t\x01\x20", ""},
                      Case{"One", "LETTER.TXT", "LETTER.TXT"},
                      Case{"LeadingBlanksAndTabs", " \t LETTER.TXT", "LETTER.TXT"},
                      Case{"SecondIsIgnored", "A.TXT B.TXT", "A.TXT"},
                      Case{"ControlByteSeparates",
                           std::string("A\x1F"
                                       "B"),
                           "A"},
                      Case{"NoQuoting", "\"my file\"", "\"my"},
                      Case{"HighBytesBelongToTheName", "\x80\xE9t\xE9\xFF x", "\x80\xE9t\xE9\xFF"},
                      Case{"OptionLookIsAName", "-h", "-h"}),
    testing::CaseName());

}  // namespace
}  // namespace retrotext
