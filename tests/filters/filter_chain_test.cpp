// A chain of filters writes what the filters write one after another: each
// one's whole output, its trailer included, is the next one's input.

#include "filters/filter_chain.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "filters/fast_path.h"
#include "filters/filter_kind.h"
#include "support/block_conversion.h"

namespace retrotext {
namespace {

using testing::blockConversion;
using testing::referenceConversion;

struct Chain {
    const char* name;
    std::vector<FilterKind> kinds;
    std::size_t growth;  // the product of its filters'
    unsigned tabWidth = 8;
};

std::vector<std::string> texts() {
    std::mt19937 random(7);
    return {"",
            "a\nb\r\nc\rd\n",
            "\ttab\r\n\x1A junk\n\x1A",
            std::string(127, 'x'),
            "\n\x1A\n",
            testing::randomText(random, 5000, true),
            testing::randomText(random, 5000, false),
            std::string(300, '\t') + "\n\t"};
}

class FilterChainTest : public ::testing::TestWithParam<Chain> {};

TEST_P(FilterChainTest, StepsAsItsFiltersDoOneAfterAnother) {
    for (const std::string& text : texts()) {
        const auto chain = makeFilter(GetParam().kinds, {.tabWidth = GetParam().tabWidth});
        EXPECT_EQ(referenceConversion(*chain, text),
                  testing::composed(GetParam().kinds, text, {.tabWidth = GetParam().tabWidth}))
            << ::testing::PrintToString(text);
    }
}

TEST_P(FilterChainTest, WritesTheSameInBlocksOfAnySize) {
    for (const std::string& text : texts()) {
        const std::string expected =
            testing::composed(GetParam().kinds, text, {.tabWidth = GetParam().tabWidth});
        for (std::size_t blockSize : {1, 15, 16, 33, 100000}) {
            const std::size_t sizes[] = {blockSize};
            const auto chain = makeFilter(GetParam().kinds, {.tabWidth = GetParam().tabWidth});
            const testing::BlockRun run = blockConversion(*chain, text, sizes);
            EXPECT_EQ(run.broken, "") << "blocks of " << blockSize;
            EXPECT_EQ(run.output, expected) << "blocks of " << blockSize;
        }
    }
}

// A block's room is sized by it: the blocks above are held to that room.
TEST_P(FilterChainTest, GrowsByTheProductOfItsFilters) {
    EXPECT_EQ(makeFilter(GetParam().kinds, {.tabWidth = GetParam().tabWidth})->growth(),
              GetParam().growth);
}

INSTANTIATE_TEST_SUITE_P(
    Chains, FilterChainTest,
    ::testing::Values(
        Chain{"UnixToCpm", {FilterKind::lfWiden, FilterKind::cpmRecord}, 2},
        Chain{"CpmToUnix", {FilterKind::endMarkCut, FilterKind::crStrip}, 1},
        Chain{"CpmToDos", {FilterKind::endMarkCut, FilterKind::lfWiden}, 2},
        // Blocks that a filter leaves as they are, first and last.
        Chain{"UnchangedThenChanged", {FilterKind::endMarkCut, FilterKind::cpmRecord}, 1},
        Chain{"ChangedThenUnchanged", {FilterKind::crStrip, FilterKind::endMarkCut}, 1},
        Chain{
            "ThreeFilters", {FilterKind::endMarkCut, FilterKind::crStrip, FilterKind::lfWiden}, 2},
        // Tabs expanded first, whose blanks the filters after them pass on.
        Chain{"ExpandedThenToCpm",
              {FilterKind::tabExpand, FilterKind::lfWiden, FilterKind::cpmRecordKeepingTabs},
              16},
        Chain{"ExpandedToOneThenToUnix",
              {FilterKind::tabExpand, FilterKind::endMarkCut, FilterKind::crStrip},
              1,
              1},
        Chain{"ExpandedToTheWidestThenToDos",
              {FilterKind::tabExpand, FilterKind::endMarkCut, FilterKind::lfWiden},
              160,
              80},
        Chain{"WidenedThenExpanded", {FilterKind::lfWiden, FilterKind::tabExpand}, 6, 3}),
    [](const auto& chain) { return std::string(chain.param.name); });

// Each 'c' made a character of four bytes, as converting a character set
// makes one.
class FourByteCharacterFilter final : public TextFilter {
public:
    static constexpr std::uint8_t character[] = {0xF0, 0x9F, 0x90, 0x88};

    FilterStep step(std::uint8_t byte) override {
        return byte == 'c' ? FilterStep::of(character[0], character[1], character[2], character[3])
                           : FilterStep::of(byte);
    }
    std::size_t growth() const override { return 4; }
    BlockResult convertBlock(std::span<const std::uint8_t> in, std::uint8_t* out) override {
        return fastpath::stepThrough(*this, in, 0, out, 0);
    }
};

TEST(FilterChainSteps, PassAStepOfFourBytesOnWhole) {
    const auto chainOf = [] {
        std::vector<std::unique_ptr<TextFilter>> filters;
        filters.push_back(std::make_unique<FourByteCharacterFilter>());
        filters.push_back(makeFilter(FilterKind::lfWiden));
        filters.push_back(makeFilter(FilterKind::cpmRecord));
        return FilterChain(std::move(filters));
    };
    FilterChain chain = chainOf();
    chain.start();
    const FilterStep step = chain.step('c');
    const FilterStep::Bytes bytes = step.bytes();
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + step.count),
              std::string(std::begin(FourByteCharacterFilter::character),
                          std::end(FourByteCharacterFilter::character)));
    EXPECT_EQ(step.blanks, 0u);

    const std::string text = "a\tc\ncc\n\tc";
    FourByteCharacterFilter alone;
    const std::string expected = testing::composed(
        std::vector{FilterKind::lfWiden, FilterKind::cpmRecord}, referenceConversion(alone, text));
    for (std::size_t blockSize : {1, 3, 100}) {
        const std::size_t sizes[] = {blockSize};
        FilterChain inBlocks = chainOf();
        const testing::BlockRun run = blockConversion(inBlocks, text, sizes);
        EXPECT_EQ(run.broken, "") << "blocks of " << blockSize;
        EXPECT_EQ(run.output, expected) << "blocks of " << blockSize;
    }
}

// A filter that writes `to` for each `from` and counts it, that cannot go
// on at `failAt`, and that notes a byte-order mark dropped where told to.
class SubstitutingFilter final : public TextFilter {
public:
    SubstitutingFilter(std::uint8_t from, std::uint8_t to, std::uint8_t failAt, bool markDropped)
        : from_(from), to_(to), failAt_(failAt), markDropped_(markDropped) {}

    FilterStep step(std::uint8_t byte) override {
        if (byte == failAt_) {
            failure_ = FilterFailure{FilterFailure::Kind::noByte, byte, 1, offset_ + 1, offset_};
            return FilterStep::stopHere();
        }
        ++offset_;
        substitutions_ += byte == from_ ? 1 : 0;
        return FilterStep::of(byte == from_ ? to_ : byte);
    }
    std::size_t growth() const override { return 1; }
    BlockResult convertBlock(std::span<const std::uint8_t> in, std::uint8_t* out) override {
        return fastpath::stepThrough(*this, in, 0, out, 0);
    }
    std::optional<FilterFailure> failure() const override { return failure_; }
    FilterNotes notes() const override { return {substitutions_, markDropped_}; }

private:
    std::uint8_t from_, to_, failAt_;
    bool markDropped_;
    std::optional<FilterFailure> failure_;
    std::uint64_t offset_ = 0;
    std::uint64_t substitutions_ = 0;
};

// Whichever of its filters notes something or fails, the chain tells of
// it: the notes of all together, the failure of the one that stopped, in
// that one's input (here one LF longer by a CR).
TEST(FilterChainNotes, AreThoseOfItsFiltersTogetherAndItsFailureTheOneThatStopped) {
    std::vector<std::unique_ptr<TextFilter>> filters;
    filters.push_back(std::make_unique<SubstitutingFilter>('x', 'y', '#', true));
    filters.push_back(makeFilter(FilterKind::lfWiden));
    filters.push_back(std::make_unique<SubstitutingFilter>('y', '?', 'z', false));
    FilterChain chain(std::move(filters));
    const std::size_t sizes[] = {2};
    const testing::BlockRun run = blockConversion(chain, "axy\nz!", sizes);
    EXPECT_EQ(run.output, "a??\r\n");
    EXPECT_EQ(chain.notes(), (FilterNotes{3, true}));
    ASSERT_TRUE(chain.failure().has_value());
    EXPECT_EQ(chain.failure()->offset, 5u);
}

}  // namespace
}  // namespace retrotext
