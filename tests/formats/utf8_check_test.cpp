// The UTF-8 check takes what the standard takes as UTF-8 and nothing else,
// wherever the blocks split a character.

#include "formats/utf8_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <random>
#include <string>

#include "format_texts.h"
#include "support/case_name.h"

namespace retrotext {
namespace {

using namespace std::string_literals;
using testing::bytesOf;
using testing::feedInBlocks;

// More than a few groups of 16 on both sides, so that the fast way over
// ASCII runs before and after the sequence.
const std::string before(37, 'a');
// Begins with an ASCII byte, so a sequence cut short before it is broken by that byte and not by
// the end of the input. Being all ASCII, it adds nothing to the bytes above 7Fh.
const std::string after = "\r\n\tsome more ASCII text after it, to be skipped\n";

// A sequence to be set between `before` and `after`. A case that gives no firstInvalid is a valid
// one; otherwise the offset counts from the start of the sequence, and the tests add before.size()
// to it.
struct SequenceCase {
    const char* name;
    std::string sequence;
    // Where in the sequence the first invalid byte is.
    std::optional<std::size_t> firstInvalid = std::nullopt;
};

// GoogleTest finds this by the type of its argument and prints the sequence with escapes; without
// it, a failure would show the raw memory of the struct.
void PrintTo(const SequenceCase& c, std::ostream* out) {
    *out << ::testing::PrintToString(c.sequence);
}

class Utf8Sequences : public ::testing::TestWithParam<SequenceCase> {};

// Counts bytes, not characters: a Euro sign adds 3. Testing the top bit gives the same answer
// whether char is signed or not.
std::uint64_t above7F(const std::string& text) {
    return static_cast<std::uint64_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; }));
}

// Nothing tells the check that the input is over: valid() and firstInvalid() judge the bytes fed
// as if they were all, so the result can be asked at once. The size must be at least 1 for the
// feeding to move on.
Utf8Check checkInBlocksOf(const std::string& text, std::size_t size) {
    Utf8Check check;
    const std::size_t sizes[] = {size};
    feedInBlocks(check, text, sizes);
    return check;
}

// Every block size from single bytes to the whole text in one block, so each sequence is met both
// split and whole. For "\xC3\xA9\xBF" the offset 2 becomes 39, as 37 bytes precede the sequence.
TEST_P(Utf8Sequences, AreJudgedTheSameInBlocksOfAnySize) {
    const SequenceCase& c = GetParam();
    const std::string text = before + c.sequence + after;
    const std::optional<std::uint64_t> expected =
        c.firstInvalid ? std::optional<std::uint64_t>(before.size() + *c.firstInvalid)
                       : std::nullopt;
    for (std::size_t size = 1; size <= text.size(); ++size) {
        const Utf8Check check = checkInBlocksOf(text, size);
        ASSERT_EQ(check.firstInvalid(), expected) << "blocks of " << size;
        ASSERT_EQ(check.valid(), !expected) << "blocks of " << size;
        ASSERT_EQ(check.bytesAbove7F(), above7F(text)) << "blocks of " << size;
    }
}

// A character that the input ends in the middle of is invalid, where it
// began; the bytes fed may still be valid so far, as more may come.
TEST(Utf8Check, CharacterCutByTheEndOfTheInputIsInvalidWhereItBegins) {
    // The second bytes here are the lowest or highest that their lead bytes allow, so a range
    // drawn too tightly would already show in validSoFar().
    for (const std::string character :
         {"\xC2\x80", "\xE0\xA0\x80", "\xED\x9F\xBF", "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF"}) {
        // Stops one short of the whole character, so that what is kept is always a beginning that
        // more bytes could complete.
        for (std::size_t kept = 1; kept < character.size(); ++kept) {
            Utf8Check check;
            check.add(bytesOf(before + character.substr(0, kept)));
            EXPECT_TRUE(check.validSoFar()) << kept << " bytes kept";
            EXPECT_FALSE(check.valid()) << kept << " bytes kept";
            // The place is that of the lead byte, 37, however many of the character's bytes came
            // after it.
            EXPECT_EQ(check.firstInvalid(), before.size()) << kept << " bytes kept";
        }
    }
}

// Each character split between two blocks at every point, and the bytes
// after it in the second.
TEST_P(Utf8Sequences, SplitBetweenTwoBlocksAnywhereAreJudgedAsWhole) {
    const SequenceCase& c = GetParam();
    const std::string text = before + c.sequence + after;
    // Both ends are included: at the first split the second block starts with the sequence, and at
    // the last the first block ends with it. Only the points between truly cut it.
    for (std::size_t split = before.size(); split <= before.size() + c.sequence.size(); ++split) {
        Utf8Check check;
        check.add(bytesOf(text).first(split));
        check.add(bytesOf(text).subspan(split));
        EXPECT_EQ(check.valid(), !c.firstInvalid) << "split at " << split;
        EXPECT_EQ(check.bytesAbove7F(), above7F(text)) << "split at " << split;
    }
}

// Mostly the first and last code points of each length, and the neighbours of the surrogates:
// U+0080 and U+07FF, U+0800, U+D7FF and U+E000, U+FFFF, U+10000 and U+10FFFF. A bound that is off
// by one fails on one of them.
INSTANTIATE_TEST_SUITE_P(
    Valid, Utf8Sequences,
    ::testing::Values(SequenceCase{"Ascii", "A"}, SequenceCase{"FirstOfTwoBytes", "\xC2\x80"},
                      SequenceCase{"LastOfTwoBytes", "\xDF\xBF"},
                      SequenceCase{"FirstOfThreeBytes", "\xE0\xA0\x80"},
                      SequenceCase{"Euro", "\xE2\x82\xAC"},
                      SequenceCase{"BelowSurrogates", "\xED\x9F\xBF"},
                      SequenceCase{"AboveSurrogates", "\xEE\x80\x80"},
                      SequenceCase{"LastOfThreeBytes", "\xEF\xBF\xBF"},
                      SequenceCase{"FirstOfFourBytes", "\xF0\x90\x80\x80"},
                      SequenceCase{"Last", "\xF4\x8F\xBF\xBF"},
                      SequenceCase{"Several", "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80"}),
    testing::CaseName{});

// The offset is where the broken character begins, not the byte that breaks it: E2h 82h "A" is
// invalid at 0, and in "\xC3\xA9 \x82t\x82" the first two bytes and the blank are good, which
// gives 3. The "A" is a literal of its own because it is a hex digit, which the escape before it
// would otherwise swallow.
INSTANTIATE_TEST_SUITE_P(
    Invalid, Utf8Sequences,
    ::testing::Values(SequenceCase{"LoneContinuation", "\x80", 0},
                      SequenceCase{"ContinuationAfterCharacter", "\xC3\xA9\xBF", 2},
                      SequenceCase{"OverlongC0", "\xC0\xAF", 0},
                      SequenceCase{"OverlongC1", "\xC1\xBF", 0},
                      SequenceCase{"OverlongThreeBytes", "\xE0\x9F\xBF", 0},
                      SequenceCase{"OverlongFourBytes", "\xF0\x8F\xBF\xBF", 0},
                      SequenceCase{"FirstSurrogate", "\xED\xA0\x80", 0},
                      SequenceCase{"LastSurrogate", "\xED\xBF\xBF", 0},
                      SequenceCase{"Above10FFFF", "\xF4\x90\x80\x80", 0},
                      SequenceCase{"LeadF5", "\xF5\x80\x80\x80", 0},
                      SequenceCase{"ByteFE", "\xFE", 0}, SequenceCase{"ByteFF", "\xFF", 0},
                      SequenceCase{"TwoBytesBrokenByAscii", "\xC3"s + "A", 0},
                      SequenceCase{"ThreeBytesBrokenByAscii", "\xE2\x82"s + "A", 0},
                      SequenceCase{"FourBytesBrokenByAscii", "\xF0\x90\x80"s + "A", 0},
                      SequenceCase{"BrokenByALead", "\xC3\xC3\xA9", 0},
                      SequenceCase{"Cp437AfterValid", "\xC3\xA9 \x82t\x82", 3},
                      SequenceCase{"Cp437ThenInvalid", "\x81\xFF", 0}),
    testing::CaseName{});

// The standard's encoding of a code point, written out.
std::string encoded(char32_t point) {
    // The cast is made here because braces do not allow narrowing an unsigned value to char.
    const auto byte = [](unsigned value) { return static_cast<char>(value); };
    if (point < 0x80) {
        return {byte(point)};
    }
    // Shifts bind tighter than & and |, so the lead byte is C0h with the upper bits. U+00E9 gives
    // C0h | 3 = C3h and 80h | 29h = A9h.
    if (point < 0x800) {
        return {byte(0xC0 | point >> 6), byte(0x80 | (point & 0x3F))};
    }
    // Surrogates are encoded like any other point here, U+D800 as EDh A0h 80h, which the test of
    // single code points needs for its invalid input. U+20AC gives E2h 82h ACh.
    if (point < 0x10000) {
        return {byte(0xE0 | point >> 12), byte(0x80 | (point >> 6 & 0x3F)),
                byte(0x80 | (point & 0x3F))};
    }
    // For points up to U+10FFFF, the highest the tests pass. U+1F600 gives F0h 9Fh 98h 80h.
    return {byte(0xF0 | point >> 18), byte(0x80 | (point >> 12 & 0x3F)),
            byte(0x80 | (point >> 6 & 0x3F)), byte(0x80 | (point & 0x3F))};
}

TEST(Utf8Check, TakesEveryCodePointButTheSurrogates) {
    // A fresh check for each point, so that one refused cannot spoil the judgement of the next.
    // With at most four bytes fed, no group of 16 is ever filled; the next test sees to those.
    for (char32_t point = 0; point <= 0x10FFFF; ++point) {
        Utf8Check check;
        check.add(bytesOf(encoded(point)));
        const bool surrogate = point >= 0xD800 && point <= 0xDFFF;
        ASSERT_EQ(check.valid(), !surrogate) << std::hex << "U+" << static_cast<unsigned>(point);
    }
}

// All of them in one text, so that the groups of 16 take them whole.
TEST(Utf8Check, TakesEveryCodePointInGroups) {
    std::string text;
    for (char32_t point = 0; point <= 0x10FFFF; ++point) {
        // Surrogates are left out, as a single one would make the whole text invalid.
        text += point >= 0xD800 && point <= 0xDFFF ? std::string{} : encoded(point);
    }
    // The 5 extra bytes keep the block edges from falling on multiples of 4, so that characters,
    // the four-byte ones too, are cut at differing points.
    const Utf8Check check = checkInBlocksOf(text, 64 * 1024 + 5);
    EXPECT_TRUE(check.valid()) << check.firstInvalid().value_or(0);
    EXPECT_EQ(check.bytesAbove7F(), above7F(text));
}

// Bytes one at a time go through no group; texts of characters, broken ones
// and stray bytes, at random, must come out the same in whole groups.
TEST(Utf8Check, JudgesGroupsAsItJudgesBytes) {
    // The order matters: the first seven pieces are valid characters, and those from index 7 on
    // are broken or stray. The choice below relies on that 7.
    const std::string pieces[] = {"a",
                                  "\n",
                                  "\xC3\xA9",
                                  "\xE2\x82\xAC",
                                  "\xF0\x9F\x98\x80",
                                  "\xED\x9F\xBF",
                                  "\xF4\x8F\xBF\xBF",
                                  "\xC3",
                                  "\xE2\x82",
                                  "\x80",
                                  "\xC0\x80",
                                  "\xE0\x80\x80",
                                  "\xED\xA0\x80",
                                  "\xF4\x90\x80\x80",
                                  "\xFF"};
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> oneIn(0, 60);
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        while (text.size() < 100) {
            // Mostly valid, so that a broken piece comes after many groups.
            const std::size_t p = pick(random);
            // A broken piece is kept only when oneIn gives 0, once in 61 times; otherwise p % 7
            // puts a valid one in its place, such as piece 2 for 9. About one piece in 114 is thus
            // broken. Neighbours can still join into a valid character, as C3h and 80h do, so the
            // two checks are compared with each other and not with a fixed answer.
            text += p >= 7 && oneIn(random) != 0 ? pieces[p % 7] : pieces[p];
        }
        const Utf8Check bytes = checkInBlocksOf(text, 1);
        const Utf8Check groups = checkInBlocksOf(text, text.size());
        ASSERT_EQ(groups.firstInvalid(), bytes.firstInvalid()) << ::testing::PrintToString(text);
        ASSERT_EQ(groups.bytesAbove7F(), bytes.bytesAbove7F());
    }
}

// Past the first invalid byte, bytes above 7Fh are still counted, and the
// first stays first.
TEST(Utf8Check, CountsOnPastTheFirstInvalidByte) {
    // Four bytes lie above 7Fh: FFh, C3h, A9h and the closing 80h. The last is invalid too, but
    // must not move the first invalid place from 37.
    const std::string text = before + "\xFF" + before + "\xC3\xA9" + after + "\x80";
    for (std::size_t size : {1, 7, 16, 64}) {
        const Utf8Check check = checkInBlocksOf(text, size);
        EXPECT_EQ(check.firstInvalid(), before.size()) << "blocks of " << size;
        EXPECT_FALSE(check.validSoFar()) << "blocks of " << size;
        EXPECT_EQ(check.bytesAbove7F(), 4u) << "blocks of " << size;
    }
}

// No input is valid input, and a check that has seen no bytes must not claim a byte order mark.
TEST(Utf8Check, ValidWithNothingFed) {
    const Utf8Check check;
    EXPECT_TRUE(check.valid());
    EXPECT_EQ(check.bytesAbove7F(), 0u);
    EXPECT_FALSE(check.startsWithByteOrderMark());
}

struct MarkCase {
    const char* name;
    std::string text;
    bool marked;
};

class ByteOrderMark : public ::testing::TestWithParam<MarkCase> {};

// The mark is three bytes long, so sizes 1 and 2 split it, 3 ends just with it and 4 takes it
// together with the text behind. The check must therefore remember the first bytes from one block
// to the next.
TEST_P(ByteOrderMark, IsFoundOnlyAtTheStartInBlocksOfAnySize) {
    for (std::size_t size = 1; size <= 4; ++size) {
        const Utf8Check check = checkInBlocksOf(GetParam().text, size);
        EXPECT_EQ(check.startsWithByteOrderMark(), GetParam().marked) << "blocks of " << size;
    }
}

// All three bytes must be there, in order and at offset 0: two of them, the last two swapped, or a
// letter in front make no mark.
INSTANTIATE_TEST_SUITE_P(Starts, ByteOrderMark,
                         ::testing::Values(MarkCase{"Alone", "\xEF\xBB\xBF", true},
                                           MarkCase{"BeforeText", "\xEF\xBB\xBFtext\n", true},
                                           MarkCase{"Cut", "\xEF\xBB", false},
                                           MarkCase{"Twisted", "\xEF\xBF\xBB", false},
                                           MarkCase{"AfterText", "a\xEF\xBB\xBF", false},
                                           MarkCase{"Utf16", "\xFF\xFE\x61\x00", false}),
                         testing::CaseName{});

}  // namespace
}  // namespace retrotext
