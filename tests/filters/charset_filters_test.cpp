// The character sets' filters: their tables as the table files give them,
// every byte and graphic there and back, and where they stop or substitute.

#include "filters/charset_filters.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "filters/filter_kind.h"
#include "support/block_conversion.h"
#include "support/case_name.h"
#include "support/charset_reference.h"

namespace retrotext {
namespace {

using Kind = FilterFailure::Kind;

using testing::byte;
using testing::TableLine;
using testing::tableLines;
using testing::utf8;

// An unknown name marks the test as failed but does not stop it. The caller goes on with
// Charset::none, which has no table.
Charset charsetNamed(std::string_view name) {
    for (const CharsetName& named : charsetNames) {
        if (named.name == name) {
            return named.charset;
        }
    }
    ADD_FAILURE() << "no charset named " << name;
    return Charset::none;
}

// What a filter made of a kind and settings writes, tells and notes, the
// same byte by byte and in blocks of every size tried, with and without a
// look at whether a block passes as it is.
struct Converted {
    std::string output;
    // Empty when the filter took the whole input.
    std::optional<FilterFailure> failure;
    FilterNotes notes;
};

// The byte-by-byte run is the yardstick for the block runs. A filter carries state from one block
// to the next, such as a held prefix or half a character, so each run gets a new one.
Converted converted(FilterKind kind, const FilterSettings& settings, const std::string& input) {
    const auto filter = makeFilter(kind, settings);
    Converted byByte{testing::referenceConversion(*filter, input), filter->failure(),
                     filter->notes()};
    // Blocks of 1, 2 and 3 bytes cut two- to four-byte sequences at their inner bounds, 15 to 17
    // lie around 16, and 100000 takes any input of these tests in one piece.
    for (std::size_t blockSize : {1, 2, 3, 5, 15, 16, 17, 33, 100000}) {
        for (bool lookFirst : {false, true}) {
            const std::size_t sizes[] = {blockSize};
            const auto blockFilter = makeFilter(kind, settings);
            const testing::BlockRun run =
                testing::blockConversion(*blockFilter, input, sizes, lookFirst);
            EXPECT_EQ(run.broken, "") << "blocks of " << blockSize;
            EXPECT_EQ(run.output, byByte.output) << "blocks of " << blockSize;
            // Block sizes must not show in the failure's line, column and offset either, so a
            // filter has to carry its position across blocks.
            EXPECT_EQ(blockFilter->failure(), byByte.failure) << "blocks of " << blockSize;
            EXPECT_EQ(blockFilter->notes(), byByte.notes) << "blocks of " << blockSize;
        }
    }
    return byByte;
}

// Without a substitute the filter stops at the first byte that has no character. With one it
// writes the substitute there, counts it and goes on.
Converted decoded(Charset charset, const std::string& bytes,
                  std::optional<char32_t> substitute = std::nullopt) {
    return converted(FilterKind::charsetDecode, {.charset = charset, .substitute = substitute},
                     bytes);
}

Converted encoded(Charset charset, const std::string& text,
                  std::optional<char32_t> substitute = std::nullopt) {
    return converted(FilterKind::charsetEncode, {.charset = charset, .substitute = substitute},
                     text);
}

// Every byte that has a character, each graphic, and the rest of ASCII.
std::vector<std::string> everyCharacterOf(const CharsetTable& table) {
    std::vector<std::string> characters;
    for (std::size_t b = 0; b < 256; ++b) {
        // In a set with graphics, byte 1 is the prefix that turns the byte after it into a
        // graphic. It is left out as a character of its own and comes back in the pairs below.
        if (table.characterOfByte[b] != noCodePoint && !(table.hasGraphics && b == 1)) {
            characters.push_back(byte(b));
        }
    }
    for (std::size_t k = 0; table.hasGraphics && k < graphicCount; ++k) {
        characters.push_back("\x01" + byte(firstGraphic + k));
    }
    return characters;
}

// Runs over the sets that have a table, so table() has something to point to. Charset::none and
// Charset::wordStar have none and must stay out of this suite.
class EachCharset : public ::testing::TestWithParam<NamedCharsetTable> {
protected:
    static Charset charset() { return charsetNamed(GetParam().name); }
    static const CharsetTable& table() { return *GetParam().table; }
};

TEST_P(EachCharset, DecodesEveryLineOfItsTableFileToItsCharacter) {
    const std::vector<TableLine> lines = tableLines(GetParam().name);
    // A table file that is empty or cut short would otherwise pass with few lines checked, or
    // none.
    EXPECT_GE(lines.size(), 128u);
    for (const TableLine& line : lines) {
        const Converted result = decoded(charset(), line.bytes);
        EXPECT_EQ(result.output, utf8(line.codePoint)) << ::testing::PrintToString(line.bytes);
        EXPECT_EQ(result.failure, std::nullopt);
    }
}

TEST_P(EachCharset, KeepsTheControlBytesAndTheRestOfAscii) {
    std::string unlisted;
    for (std::size_t b = 0; b < 0x80; ++b) {
        // A byte below 80h counts as listed when the set gives it another character. In msxJp that
        // is 5Ch, the yen sign, so the backslash is left out there and has a test of its own
        // below.
        const bool listed = table().characterOfByte[b] != b;
        if (!listed) {
            unlisted += byte(b);
        }
    }
    // Byte 1 is among these and is followed by byte 2, which makes no graphic with it, so the
    // prefix must come out unchanged in sets with graphics too.
    EXPECT_EQ(decoded(charset(), unlisted).output, unlisted);
    EXPECT_EQ(encoded(charset(), unlisted).output, unlisted);
}

TEST_P(EachCharset, EncodesWhatItDecodesBackIntoTheSameBytes) {
    std::string all;
    for (const std::string& character : everyCharacterOf(table())) {
        const Converted text = decoded(charset(), character);
        // Stops at the first failure, since the output would be cut short and encoding it again
        // would only report the same fault twice.
        ASSERT_EQ(text.failure, std::nullopt) << ::testing::PrintToString(character);
        EXPECT_EQ(encoded(charset(), text.output).output, character)
            << ::testing::PrintToString(character);
        all += character;
    }
    // The same characters once more in one text, where each has neighbours and multi-byte
    // sequences fall across block bounds.
    EXPECT_EQ(encoded(charset(), decoded(charset(), all).output).output, all);
}

TEST_P(EachCharset, StopsAtEachByteWithoutACharacterOnItsLineAndColumn) {
    for (std::size_t b = 0x80; b < 256; ++b) {
        if (table().characterOfByte[b] != noCodePoint) {
            continue;
        }
        const Converted result = decoded(charset(), "ab\ncd" + byte(b) + "ef");
        EXPECT_EQ(result.output, "ab\ncd");
        EXPECT_EQ(result.failure, (FilterFailure{Kind::noCharacter, char32_t(b), 2, 3, 5}));
    }
}

// Test names cannot hold a hyphen, so it is taken out of the set's name.
INSTANTIATE_TEST_SUITE_P(Tables, EachCharset, ::testing::ValuesIn(charsetTables()),
                         [](const auto& named) {
                             std::string name(named.param.name);
                             std::erase(name, '-');
                             return name;
                         });

TEST(CharsetTables, NameTheBytesWithoutACharacterThatTheirHeadersSay) {
    const auto without = [](Charset charset) {
        std::vector<std::size_t> bytes;
        for (std::size_t b = 0; b < 256; ++b) {
            if (charsetTable(charset)->characterOfByte[b] == noCodePoint) {
                bytes.push_back(b);
            }
        }
        return bytes;
    };
    EXPECT_EQ(without(Charset::cp437), std::vector<std::size_t>{});
    EXPECT_EQ(without(Charset::msx), std::vector<std::size_t>{0xFF});
    EXPECT_EQ(without(Charset::msxJp), (std::vector<std::size_t>{0x90, 0xFE, 0xFF}));
    EXPECT_EQ(charsetTable(Charset::none), nullptr);
    EXPECT_EQ(charsetTable(Charset::wordStar), nullptr);
}

// Two characters share byte 5Ch here, so a backslash that is encoded and decoded again comes back
// as a yen sign. Plain msx has the yen sign at 9Dh and keeps the two apart.
TEST(CharsetTables, GiveMsxJapaneseTheYenSignForTheBackslashAndTakeBothBack) {
    EXPECT_EQ(decoded(Charset::msxJp, "a\\b").output, "a" + utf8(0xA5) + "b");
    EXPECT_EQ(encoded(Charset::msxJp, "\\" + utf8(0xA5)).output, "\\\\");
    EXPECT_EQ(encoded(Charset::msx, utf8(0xA5)).output, "\x9D");
}

// Decoding: a case's bytes, the UTF-8 written, and where it stopped.
struct DecodeCase {
    const char* name;
    Charset charset;
    std::string input;
    std::string expected;
    // Left empty as {} where the whole input has to be taken.
    std::optional<FilterFailure> failure;
};

class Decoding : public ::testing::TestWithParam<DecodeCase> {};

// The output is compared in failing cases as well: what came before the bad byte must be written,
// including a prefix or a byte that was still waiting.
TEST_P(Decoding, WritesTheCharactersAndStopsWhereItMust) {
    const Converted result = decoded(GetParam().charset, GetParam().input);
    EXPECT_EQ(result.output, GetParam().expected);
    EXPECT_EQ(result.failure, GetParam().failure);
}

// Above U+FFFF, hence the four bytes. It is the longest output a single byte gives, which the
// cases with a held prefix need.
const std::string sextant = utf8(0x1FB82);  // MSX C3h, four bytes of UTF-8

INSTANTIATE_TEST_SUITE_P(
    Graphics, Decoding,
    ::testing::Values(
        DecodeCase{"GraphicIsOneCharacter", Charset::msx, "\x01\x41", utf8(0x263A), {}},
        DecodeCase{"PrefixBeforeAnotherByteStaysItself",
                   Charset::msx,
                   "\x01"
                   "a",
                   "\x01"
                   "a",
                   {}},
        DecodeCase{"PrefixAtTheEndStaysItself", Charset::msx, "x\x01", "x\x01", {}},
        DecodeCase{
            "PrefixTwiceThenAGraphic", Charset::msx, "\x01\x01\x5F", "\x01" + utf8(0x1FBAF), {}},
        DecodeCase{"PrefixWithoutGraphicsIsAControl", Charset::cp437, "\x01\x41", "\x01\x41", {}},
        // The prefix and a character of four bytes make five: one waits.
        DecodeCase{
            "PrefixBeforeAFourByteCharacter", Charset::msx, "\x01\xC3", "\x01" + sextant, {}},
        DecodeCase{"FourByteCharactersInARowAfterThePrefix",
                   Charset::msx,
                   "\x01\xC3\xC3\x01\xC3"
                   "a",
                   "\x01" + sextant + sextant + "\x01" + sextant + "a",
                   {}},
        DecodeCase{"WaitingByteBeforeAGraphic",
                   Charset::msx,
                   "\x01\xC3\x01\x41",
                   "\x01" + sextant + utf8(0x263A),
                   {}},
        DecodeCase{"WaitingByteBeforeAByteWithoutACharacter", Charset::msx, "\x01\xC3\xFF",
                   "\x01" + sextant, FilterFailure{Kind::noCharacter, 0xFF, 1, 3, 2}},
        DecodeCase{"PrefixBeforeAByteWithoutACharacter", Charset::msx, "\x01\xFF", "\x01",
                   FilterFailure{Kind::noCharacter, 0xFF, 1, 2, 1}},
        DecodeCase{"GraphicTakesOneColumn", Charset::msx, "\x01\x41\x01\x42\xFF",
                   utf8(0x263A) + utf8(0x263B), FilterFailure{Kind::noCharacter, 0xFF, 1, 3, 4}},
        DecodeCase{"LinesCountByLineFeedOnly", Charset::msxJp, "a\r\nb\rc\n\n\x90", "a\r\nb\rc\n\n",
                   FilterFailure{Kind::noCharacter, 0x90, 4, 1, 8}}),
    testing::CaseName());

TEST(Decoding, FindsTheLineAndColumnPastBlocksThatPassOrGoThroughTheTable) {
    std::string text;
    for (int line = 0; line < 40; ++line) {
        text += std::string(static_cast<std::size_t>(line), 'x') + (line % 3 ? "\xC4\n" : "\n");
    }
    const Converted result = decoded(Charset::msx, text + "ab\xFF");
    EXPECT_EQ(result.failure, (FilterFailure{Kind::noCharacter, 0xFF, 41, 3, text.size() + 2}));
}

TEST(Decoding, WritesTheSubstituteForEachByteWithoutACharacterAndCountsThem) {
    // FE, 90 and FF have no character in msxJp, which makes three substitutes. The 01 before 90
    // makes no graphic with it and is written as itself.
    const Converted result = decoded(Charset::msxJp,
                                     "\xFE"
                                     "a\x01\x90\xFF",
                                     U'\uFFFD');
    EXPECT_EQ(result.output, utf8(0xFFFD) + "a\x01" + utf8(0xFFFD) + utf8(0xFFFD));
    EXPECT_EQ(result.failure, std::nullopt);
    EXPECT_EQ(result.notes.substitutions, 3u);
    // After a held prefix, a substitute of four bytes waits as a character would.
    EXPECT_EQ(decoded(Charset::msx, "\x01\xFF", U'\U0001FB82').output, "\x01" + sextant);
}

// Encoding: a case's UTF-8, the bytes written, and where it stopped.
struct EncodeCase {
    const char* name;
    Charset charset;
    std::string input;
    std::string expected;
    // For noByte the value is the character's code point, for invalidUtf8 the first byte of the
    // bad sequence. The offset counts bytes of UTF-8, the column characters.
    std::optional<FilterFailure> failure;
};

class Encoding : public ::testing::TestWithParam<EncodeCase> {};

// One body serves both tables below. In CutShortByAscii, C3 A9 is é and gives 82h; E2 94 then
// lacks its third byte, so the failure names E2 at column 2, offset 2, not the "a" that showed it.
TEST_P(Encoding, WritesTheBytesAndStopsWhereItMust) {
    const Converted result = encoded(GetParam().charset, GetParam().input);
    EXPECT_EQ(result.output, GetParam().expected);
    EXPECT_EQ(result.failure, GetParam().failure);
}

INSTANTIATE_TEST_SUITE_P(
    Characters, Encoding,
    ::testing::Values(
        EncodeCase{
            "BoxDrawing", Charset::cp437, utf8(0x2554) + "=" + utf8(0x2557), "\xC9=\xBB", {}},
        EncodeCase{"Graphic", Charset::msx, "a" + utf8(0x2573), "a\x01\x5C", {}},
        EncodeCase{"CharacterWithoutAByte", Charset::cp437, "ab\n" + utf8(0xE9) + utf8(0x20AC),
                   "ab\n\x82", FilterFailure{Kind::noByte, 0x20AC, 2, 2, 5}},
        EncodeCase{"GraphicOfAnotherSet", Charset::cp437, utf8(0x263A), "",
                   FilterFailure{Kind::noByte, 0x263A, 1, 1, 0}},
        EncodeCase{"FourByteCharacterWithoutAByte", Charset::cp850, "x" + utf8(0x1F600), "x",
                   FilterFailure{Kind::noByte, 0x1F600, 1, 2, 1}}),
    testing::CaseName());

// Bytes that are not UTF-8: the failure names the first byte of the
// sequence that goes wrong, where it starts.
INSTANTIATE_TEST_SUITE_P(
    InvalidUtf8, Encoding,
    ::testing::Values(EncodeCase{"LoneContinuationByte", Charset::cp437, "ab\x80", "ab",
                                 FilterFailure{Kind::invalidUtf8, 0x80, 1, 3, 2}},
                      EncodeCase{"OverlongTwoBytes", Charset::cp437, "\xC0\x80", "",
                                 FilterFailure{Kind::invalidUtf8, 0xC0, 1, 1, 0}},
                      EncodeCase{"OverlongLeadC1", Charset::cp437, "\xC1\xBF", "",
                                 FilterFailure{Kind::invalidUtf8, 0xC1, 1, 1, 0}},
                      EncodeCase{"OverlongThreeBytes", Charset::cp437, "\xE0\x80\x80", "",
                                 FilterFailure{Kind::invalidUtf8, 0xE0, 1, 1, 0}},
                      EncodeCase{"OverlongFourBytes", Charset::cp437, "\xF0\x8F\xBF\xBF", "",
                                 FilterFailure{Kind::invalidUtf8, 0xF0, 1, 1, 0}},
                      EncodeCase{"Surrogate", Charset::cp437, "\xED\xA0\x80", "",
                                 FilterFailure{Kind::invalidUtf8, 0xED, 1, 1, 0}},
                      EncodeCase{"PastTheLastCodePoint", Charset::cp437, "\xF4\x90\x80\x80", "",
                                 FilterFailure{Kind::invalidUtf8, 0xF4, 1, 1, 0}},
                      EncodeCase{"LeadPastF4", Charset::cp437, "\xF5\x80\x80\x80", "",
                                 FilterFailure{Kind::invalidUtf8, 0xF5, 1, 1, 0}},
                      EncodeCase{"LeadFF", Charset::cp437, "\n\xFF", "\n",
                                 FilterFailure{Kind::invalidUtf8, 0xFF, 2, 1, 1}},
                      EncodeCase{"CutShortByAscii", Charset::cp437,
                                 "\xC3\xA9\xE2\x94"
                                 "a",
                                 "\x82", FilterFailure{Kind::invalidUtf8, 0xE2, 1, 2, 2}},
                      EncodeCase{"CutShortByAnotherLead", Charset::cp437, "\xE2\xE2\x94\x80", "",
                                 FilterFailure{Kind::invalidUtf8, 0xE2, 1, 1, 0}},
                      EncodeCase{"CutShortByTheEnd", Charset::cp437, "ab\xF0\x9F\x98", "ab",
                                 FilterFailure{Kind::invalidUtf8, 0xF0, 1, 3, 2}}),
    testing::CaseName());

// Four substitutes: for the euro sign, for the lone 80, for C3 cut short by "b", and for E2 94 cut
// short by the end. An unfinished sequence gets one substitute however many bytes it has, and the
// byte that cuts it short is still read for itself.
TEST(Encoding, WritesTheSubstituteForEachCharacterOrSequenceItCannotTakeAndCountsThem) {
    const Converted result = encoded(Charset::cp437,
                                     utf8(0x20AC) +
                                         "a\x80\xC3"
                                         "b\xE2\x94",
                                     U'?');
    EXPECT_EQ(result.output, "?a??b?");
    EXPECT_EQ(result.failure, std::nullopt);
    EXPECT_EQ(result.notes.substitutions, 4u);
}

// A sequence cut short by a byte that is not UTF-8 either: a substitute of
// two bytes for each makes four for one byte in.
TEST(Encoding, GrowsByFourWithASubstituteOfTwoBytes) {
    const FilterSettings settings{.charset = Charset::msx, .substitute = U'\u2573'};
    EXPECT_EQ(makeFilter(FilterKind::charsetEncode, settings)->growth(), 4u);
    // Without a substitute two is enough: the last byte of a graphic's UTF-8 brings out the prefix
    // and the graphic byte together.
    EXPECT_EQ(makeFilter(FilterKind::charsetEncode, {.charset = Charset::msx})->growth(), 2u);
    const Converted result = encoded(Charset::msx, "\xC3\xFF", U'\u2573');
    // U+2573 is the graphic 01 5C. C3 waits for a second byte, FF cannot be one and is invalid
    // itself, so two substitutes of two bytes come out.
    EXPECT_EQ(result.output, "\x01\x5C\x01\x5C");
    EXPECT_EQ(result.notes.substitutions, 2u);
}

TEST(Encoding, DropsAByteOrderMarkThatStartsTheTextAndSaysSo) {
    const std::string mark = utf8(0xFEFF);
    const Converted dropped = encoded(Charset::cp437, mark + "a" + utf8(0x20AC));
    EXPECT_EQ(dropped.output, "a");
    EXPECT_TRUE(dropped.notes.byteOrderMarkDropped);
    // The dropped mark still counts in the offset, 3 bytes for it and 1 for "a", but takes no
    // column, so the euro sign is in column 2.
    EXPECT_EQ(dropped.failure, (FilterFailure{Kind::noByte, 0x20AC, 1, 2, 4}));
    // Anywhere else U+FEFF is an ordinary character, and one that cp437 has no byte for.
    const Converted later = encoded(Charset::cp437, "a" + mark);
    EXPECT_FALSE(later.notes.byteOrderMarkDropped);
    EXPECT_EQ(later.failure, (FilterFailure{Kind::noByte, 0xFEFF, 1, 2, 1}));
    EXPECT_FALSE(encoded(Charset::cp437, "ab").notes.byteOrderMarkDropped);
}

// Box-drawing text of every kind of group: all ASCII, some bytes above, a
// character's UTF-8 across the groups' and the blocks' bounds.
TEST(Encoding, WritesTheSameAnywhereTheBlocksSplitTheText) {
    // Line n has n frame bytes and 2n letters, so runs of both kinds start and end at many
    // different distances from a block's start.
    std::string bytes;
    for (int line = 0; line < 20; ++line) {
        bytes += "\xC9" + std::string(static_cast<std::size_t>(line), '\xCD') + "\xBB text " +
                 std::string(static_cast<std::size_t>(line * 2), 'a') + "\xB3\r\n";
    }
    const Converted text = decoded(Charset::cp437, bytes);
    // Goes up to and including the full length, so the first block may also be empty or take the
    // whole text.
    for (std::size_t split = 0; split <= text.output.size(); ++split) {
        const auto filter = makeFilter(FilterKind::charsetEncode, {.charset = Charset::cp437});
        // The first size moves the bound through the text one byte at a time, and so through the
        // inside of each three-byte character. The uneven sizes after it shift the later bounds as
        // well.
        const std::size_t sizes[] = {split, 7, 16, 1};
        const testing::BlockRun run = testing::blockConversion(*filter, text.output, sizes);
        ASSERT_EQ(run.broken, "");
        // Compared with the original bytes, not with another run of the encoder, so a fault that
        // all splits share shows too.
        ASSERT_EQ(run.output, bytes) << "split at " << split;
    }
}

}  // namespace
}  // namespace retrotext
