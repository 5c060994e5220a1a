// The fast way through blocks must write exactly what a byte at a time writes.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "filters/charset_filters.h"
#include "filters/decode_kernels.h"
#include "filters/line_end_kernels.h"
#include "filters/tab_kernels.h"
#include "support/block_conversion.h"
#include "support/charset_reference.h"
#include "support/filter_rows.h"

namespace retrotext {
namespace {

using testing::bytesOf;
using testing::convert;
using testing::filterOf;
using testing::randomText;

class FastPath : public ::testing::TestWithParam<testing::FilterUnderTest> {
protected:
    static testing::BlockRun inBlocks(const std::string& text, std::span<const std::size_t> sizes,
                                      bool lookFirst = false) {
        return testing::blockConversion(*GetParam().make(), text, sizes, lookFirst);
    }
    static std::string byteByByte(const std::string& text) {
        return testing::referenceConversion(*GetParam().make(), text);
    }
};

TEST_P(FastPath, MatchesTheByteByByteWayOnRandomTextInBlocksOfManySizes) {
    std::mt19937 random(11);
    std::uniform_int_distribution<std::size_t> length(0, 3000);
    for (std::size_t blockSize : {1, 2, 15, 16, 17, 31, 32, 33, 47, 48, 49, 100, 4096, 32768}) {
        for (int sample = 0; sample < 20; ++sample) {
            // Rarely an end mark, or RECPAD and ZTRIM would stop at once.
            std::string text = randomText(random, length(random), true);
            if (sample % 2 == 0) {
                std::replace(text.begin(), text.end(), '\x1A', 'z');
            }
            const std::size_t sizes[] = {blockSize};
            const testing::BlockRun run = inBlocks(text, sizes);
            ASSERT_EQ(run.broken, "") << "blocks of " << blockSize;
            ASSERT_EQ(run.output, byteByByte(text)) << "blocks of " << blockSize;
        }
    }
}

// A CR LF, an end mark or a tab on either side of a block boundary.
TEST_P(FastPath, MatchesTheByteByByteWayWithTheBoundaryAnywhere) {
    std::string text;
    for (int line = 0; line < 12; ++line) {
        text += std::string(static_cast<std::size_t>(line * 3), 'x') + (line % 3 ? "\r\n" : "\n\t");
    }
    text += "\r\r\n\n\x1A tail\r\n";
    for (std::size_t split = 0; split <= text.size(); ++split) {
        const std::size_t sizes[] = {split, text.size()};
        const testing::BlockRun run = inBlocks(text, sizes);
        ASSERT_EQ(run.broken, "") << "split at " << split;
        ASSERT_EQ(run.output, byteByByte(text)) << "split at " << split;
    }
}

// A block that a filter passes as it is must be one that converting would
// have left as it is, with the same state after it: text of each format, in
// blocks where some pass and some do not.
TEST_P(FastPath, PassesAsItIsOnlyWhatItWouldNotChange) {
    std::mt19937 random(11);
    std::string dosText;
    while (dosText.size() < 3000) {
        dosText += testing::randomText(random, 20, false) + "\r\n";
    }
    std::string unixText = dosText;
    std::erase(unixText, '\r');
    std::string macText = dosText;
    std::erase(macText, '\n');
    const std::string mixed = dosText + "bare\n" + unixText + "\r" + dosText + macText;
    for (const std::string& text : {dosText, unixText, macText, mixed, "\n" + dosText}) {
        for (std::size_t blockSize : {1, 16, 33, 700, 100000}) {
            const std::size_t sizes[] = {blockSize};
            const testing::BlockRun run = inBlocks(text, sizes, true);
            EXPECT_EQ(run.broken, "") << "blocks of " << blockSize;
            EXPECT_TRUE(run.output == byteByByte(text)) << "blocks of " << blockSize;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Filters, FastPath, ::testing::ValuesIn(testing::everyFilter()),
                         [](const auto& filter) { return filter.param.name; });

// A tool whose filter has no row would go unchecked, here and by the fuzzers.
TEST(FilterRows, HoldEveryToolsFilter) {
    for (testing::Tool tool : testing::allTools) {
        EXPECT_TRUE(std::any_of(testing::filterRows().begin(), testing::filterRows().end(),
                                [&](const testing::FilterRow& row) {
                                    return row.kinds.size() == 1 && row.kinds[0] == tool->filter;
                                }))
            << testing::nameOf(tool);
    }
}

// Every kernel that this processor can run, against the
// definition, on the prefix each takes.
void expectEveryKernelMatches(const std::string& text) {
    std::vector<std::uint8_t> out(blockOutputRoom(text.size(), 2));
    for (kernels::DropKernel drop : kernels::dropKernels()) {
        const kernels::Progress done = drop(bytesOf(text), out.data());
        EXPECT_GT(done.consumed + 32, text.size());
        EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<long>(done.produced)),
                  convert(&tools::crstrip, text.substr(0, done.consumed)));
    }
    for (kernels::WidenKernel widen : kernels::widenKernels()) {
        for (bool afterCarriageReturn : {false, true}) {
            const kernels::Progress done = widen(bytesOf(text), afterCarriageReturn, out.data());
            const std::string before = afterCarriageReturn ? "\r" : "";
            EXPECT_GT(done.consumed + 32, text.size());
            EXPECT_EQ(
                before + std::string(out.begin(), out.begin() + static_cast<long>(done.produced)),
                convert(&tools::cradd, before + text.substr(0, done.consumed)));
        }
    }
}

TEST(LineEndKernels, EveryKernelMatchesTheDefinition) {
    std::mt19937 random(5);
    for (std::size_t length = 0; length < 400; length += 7) {
        SCOPED_TRACE("random text of " + std::to_string(length));
        expectEveryKernelMatches(randomText(random, length, true));
    }
    // Line ends packed closer than random text has them, from every place in
    // a group on: whole groups of them, and CRs and LFs in turn.
    for (const std::string unit : {"\r", "\n", "\r\n", "\n\r", "\n\n\r"}) {
        for (std::size_t offset = 0; offset < 32; ++offset) {
            std::string text(offset, 'x');
            while (text.size() < offset + 100) {
                text += unit;
            }
            SCOPED_TRACE(::testing::Message()
                         << ::testing::PrintToString(unit) << " from offset " << offset);
            expectEveryKernelMatches(text);
        }
    }
}

// Every way of the RECPAD kernel that this processor can run takes every
// group before the first end mark, no more, and makes its tabs blanks.
TEST(TabKernels, EveryWayMatchesTheDefinitionUpToTheFirstEndMark) {
    std::mt19937 random(7);
    std::vector<std::string> texts;
    for (std::size_t length = 1; length < 700; length += 13) {
        std::string text = randomText(random, length, true);
        std::replace(text.begin(), text.end(), '\x1A', '\t');
        texts.push_back(text);
        text[std::uniform_int_distribution<std::size_t>(0, length - 1)(random)] = '\x1A';
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        SCOPED_TRACE(::testing::PrintToString(text));
        const std::size_t beforeMark = std::min(text.find('\x1A'), text.size());
        std::vector<std::uint8_t> out(text.size());
        for (kernels::BlankKernel blank : kernels::blankKernels()) {
            const std::size_t done = blank(bytesOf(text), out.data());
            EXPECT_EQ(done, beforeMark / 16 * 16);
            EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<long>(done)),
                      convert(&tools::recpad, text.substr(0, done)).substr(0, done));
        }
    }
}

// Whether widening would change a block: an LF that follows no CR, within a
// group, across two, or after the block before it; from every finder.
TEST(LineEndKernels, FindABareLineFeedWhereverItStands) {
    const std::string crLfs = [] {
        std::string text;
        while (text.size() < 200) {
            text += "ab\r\n";
        }
        return text;
    }();
    const struct {
        std::string text;
        bool afterCarriageReturn;
        bool bare;
    } cases[] = {
        {"", false, false},
        {crLfs, false, false},
        {"\n" + crLfs, true, false},
        {"\n" + crLfs, false, true},
        {crLfs + "\n", false, true},
        {std::string(15, 'x') + "\r\n" + crLfs, false, false},  // a CR LF across two groups
        {std::string(16, 'x') + "\n" + crLfs, false, true},
        {crLfs + "\r\r\n\n", false, true},
    };
    for (kernels::BareLineFeedFinder finds : kernels::bareLineFeedFinders()) {
        for (const auto& c : cases) {
            EXPECT_EQ(finds(bytesOf(c.text), c.afterCarriageReturn), c.bare)
                << ::testing::PrintToString(c.text) << " after a CR: " << c.afterCarriageReturn;
        }
        // One LF made bare, at every place in a text of 2 x 64 bytes and more.
        for (std::size_t cr = crLfs.find('\r'); cr != std::string::npos;
             cr = crLfs.find('\r', cr + 1)) {
            std::string text = crLfs;
            text[cr] = 'x';
            EXPECT_TRUE(finds(bytesOf(text), false)) << "LF at " << cr + 1;
            EXPECT_FALSE(finds(bytesOf(text.substr(0, cr + 1)), false)) << "cut before it";
        }
    }
}

std::array<FilterStep, 128> utf8OfHighBytes(Charset charset) {
    std::array<FilterStep, 128> utf8;
    for (std::size_t k = 0; k < utf8.size(); ++k) {
        utf8[k] = utf8Of(charsetTable(charset)->characterOfByte[0x80 + k]);
    }
    return utf8;
}

// Texts where a decoding kernel may go wrong: every byte value from every
// place in a group on, runs of characters of two and of three bytes and of
// both in turn, all-ASCII groups between them, and random bytes of every
// length up to a few groups, so that the text ends anywhere in a group.
std::vector<std::string> decodingCases() {
    std::string everyByte;
    for (std::size_t value = 0; value < 256; ++value) {
        everyByte += static_cast<char>(value);
    }
    std::vector<std::string> cases;
    for (std::size_t offset = 0; offset < 32; ++offset) {
        cases.push_back(std::string(offset, 'x') + everyByte);
        for (const std::string run : {"\xCD", "\x82", "\xCD\x82", "\x82\x82\xCD"}) {
            std::string text(offset, 'x');
            while (text.size() < offset + 96) {
                text += run;
            }
            cases.push_back(text + std::string(64, 'a') + text);
        }
    }
    std::mt19937 random(3);
    std::uniform_int_distribution<int> anyByte(0, 255);
    for (std::size_t length = 0; length < 200; ++length) {
        std::string text;
        for (std::size_t k = 0; k < length; ++k) {
            text += static_cast<char>(anyByte(random));
        }
        cases.push_back(text);
    }
    return cases;
}

// Every decoding kernel that this processor can run takes every whole group
// of 32 and writes what the byte-by-byte decoding does, within the room it
// is promised.
TEST(DecodeKernels, EveryKernelMatchesTheByteByByteDecoding) {
    const std::vector<std::string> cases = decodingCases();
    for (Charset charset : {Charset::cp437, Charset::cp850}) {
        const std::optional<kernels::HighByteUtf8> table =
            kernels::highByteUtf8Of(utf8OfHighBytes(charset));
        ASSERT_TRUE(table.has_value()) << testing::nameOf(charset);
        for (kernels::DecodeKernel decode : kernels::decodeKernels()) {
            for (const std::string& text : cases) {
                SCOPED_TRACE(::testing::Message()
                             << testing::nameOf(charset) << " " << ::testing::PrintToString(text));
                std::vector<std::uint8_t> out(3 * text.size() + 16);
                const kernels::Progress done = decode(bytesOf(text), *table, out.data());
                EXPECT_EQ(done.consumed, text.size() / 32 * 32);
                EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<long>(done.produced)),
                          testing::decoded(text.substr(0, done.consumed), {.charset = charset}));
            }
        }
    }
}

// Only a set whose every byte above 7Fh has two or three bytes of UTF-8 gets
// the kernels' tables: one without a character, or with one of four bytes,
// keeps the portable way.
TEST(DecodeKernels, ServeOnlySetsOfTwoAndThreeBytesAboveAscii) {
    for (const FilterStep odd : {FilterStep::nothing(), utf8Of(0x1F600)}) {
        for (std::size_t at : {0, 77, 127}) {
            std::array<FilterStep, 128> utf8 = utf8OfHighBytes(Charset::cp437);
            utf8[at] = odd;
            EXPECT_FALSE(kernels::highByteUtf8Of(utf8).has_value()) << at;
        }
    }
}

}  // namespace
}  // namespace retrotext
