// What a conversion that cannot go on says, as a person reads it.

#include "formats/failure_words.h"

#include <gtest/gtest.h>

#include <string>

#include "support/case_name.h"

namespace retrotext {
namespace {

using Kind = FilterFailure::Kind;

// One failure and the exact sentence expected for it.
struct WordsCase {
    const char* name;
    // The values are, in order, the kind, the byte or code point, the line, the column and the
    // offset. Only the sentence for invalid UTF-8 gives the offset; in the other rows it must not
    // show.
    FilterFailure failure;
    // Named in the sentences about a missing character or byte, but not in the one for invalid
    // UTF-8.
    Charset charset;
    // Decides between the two forms for a character that can be shown: U+00E9 appears in quotes
    // with its code, or as its code alone.
    CharacterShown shown;
    std::string words;
};

class FailureWords : public ::testing::TestWithParam<WordsCase> {};

// The whole sentence is compared, so any change of wording, digits or punctuation has to be made
// in the table too.
TEST_P(FailureWords, NameTheByteOrCharacterWhereItStands) {
    const WordsCase& c = GetParam();
    EXPECT_EQ(failureWords(c.failure, c.charset, c.shown), c.words);
}

constexpr CharacterShown itself = CharacterShown::itself;

// A byte is written as two hex digits and an h, so 9 becomes 09h; a code point has at least four
// digits, and five for U+1F600. Even where the character itself is asked for, a control, an
// invisible character, a combining mark, a private use character or a noncharacter is given by its
// code only, as between quotes it would show nothing useful or disturb the quotes around it. The
// quoted characters are expected as UTF-8, so U+00E9 is the bytes C3h A9h.
INSTANTIATE_TEST_SUITE_P(
    Failures, FailureWords,
    ::testing::Values(WordsCase{"ByteWithNoCharacter",
                                {Kind::noCharacter, 0xFF, 3, 7, 40},
                                Charset::msx,
                                itself,
                                "line 3, column 7: byte FFh has no character in msx"},
                      WordsCase{"LowByteInTwoDigits",
                                {Kind::noCharacter, 0x9, 1, 1, 0},
                                Charset::msxJp,
                                itself,
                                "line 1, column 1: byte 09h has no character in msx-jp"},
                      WordsCase{"CharacterShownAsItself",
                                {Kind::noByte, 0xE9, 1, 2, 1},
                                Charset::msxJp,
                                itself,
                                "line 1, column 2: '\xC3\xA9' (U+00E9) has no byte in msx-jp"},
                      WordsCase{
                          "CharacterBeyondTheFirstPlane",
                          {Kind::noByte, 0x1F600, 2, 1, 9},
                          Charset::cp437,
                          itself,
                          "line 2, column 1: '\xF0\x9F\x98\x80' (U+1F600) has no byte in cp437"},
                      WordsCase{"CharacterCodeAloneWhereAsked",
                                {Kind::noByte, 0xE9, 1, 2, 1},
                                Charset::cp850,
                                CharacterShown::codeAlone,
                                "line 1, column 2: U+00E9 has no byte in cp850"},
                      WordsCase{"ControlByItsCode",
                                {Kind::noByte, 0x85, 4, 4, 9},
                                Charset::cp437,
                                itself,
                                "line 4, column 4: U+0085 has no byte in cp437"},
                      WordsCase{"InvisibleByItsCode",
                                {Kind::noByte, 0x200B, 1, 5, 4},
                                Charset::msx,
                                itself,
                                "line 1, column 5: U+200B has no byte in msx"},
                      WordsCase{"CombiningMarkByItsCode",
                                {Kind::noByte, 0x0301, 1, 3, 2},
                                Charset::msx,
                                itself,
                                "line 1, column 3: U+0301 has no byte in msx"},
                      WordsCase{"PrivateUseByItsCode",
                                {Kind::noByte, 0xE000, 1, 1, 0},
                                Charset::msx,
                                itself,
                                "line 1, column 1: U+E000 has no byte in msx"},
                      WordsCase{"NoncharacterByItsCode",
                                {Kind::noByte, 0xFFFE, 1, 1, 0},
                                Charset::msx,
                                itself,
                                "line 1, column 1: U+FFFE has no byte in msx"},
                      WordsCase{"InvalidUtf8AtItsOffset",
                                {Kind::invalidUtf8, 0xC3, 9, 1, 1234},
                                Charset::cp437,
                                itself,
                                "line 9, column 1: byte C3h at offset 1234 is not UTF-8"}),
    testing::CaseName());

}  // namespace
}  // namespace retrotext
