// A chain of filters writes what the filters write one after another: each
// one's whole output, its trailer included, is the next one's input.

#include "filters/filter_chain.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "filters/filter_kind.h"
#include "support/block_conversion.h"

namespace retrotext {
namespace {

using testing::blockConversion;
using testing::referenceConversion;

struct Chain {
    const char* name;
    std::vector<FilterKind> kinds;
};

std::vector<std::string> texts() {
    std::mt19937 random(7);
    return {"",
            "a\nb\r\nc\rd\n",
            "\ttab\r\n\x1A junk\n\x1A",
            std::string(127, 'x'),
            "\n\x1A\n",
            testing::randomText(random, 5000, true),
            testing::randomText(random, 5000, false)};
}

class FilterChainTest : public ::testing::TestWithParam<Chain> {};

TEST_P(FilterChainTest, StepsAsItsFiltersDoOneAfterAnother) {
    for (const std::string& text : texts()) {
        const auto chain = makeFilter(GetParam().kinds);
        EXPECT_EQ(referenceConversion(*chain, text), testing::composed(GetParam().kinds, text))
            << ::testing::PrintToString(text);
    }
}

TEST_P(FilterChainTest, WritesTheSameInBlocksOfAnySize) {
    for (const std::string& text : texts()) {
        const std::string expected = testing::composed(GetParam().kinds, text);
        for (std::size_t blockSize : {1, 15, 16, 33, 100000}) {
            const std::size_t sizes[] = {blockSize};
            const auto chain = makeFilter(GetParam().kinds);
            const testing::BlockRun run = blockConversion(*chain, text, sizes);
            EXPECT_EQ(run.broken, "") << "blocks of " << blockSize;
            EXPECT_EQ(run.output, expected) << "blocks of " << blockSize;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Chains, FilterChainTest,
    ::testing::Values(
        Chain{"UnixToCpm", {FilterKind::lfWiden, FilterKind::cpmRecord}},
        Chain{"CpmToUnix", {FilterKind::endMarkCut, FilterKind::crStrip}},
        Chain{"CpmToDos", {FilterKind::endMarkCut, FilterKind::lfWiden}},
        // Blocks that a filter leaves as they are, first and last.
        Chain{"UnchangedThenChanged", {FilterKind::endMarkCut, FilterKind::cpmRecord}},
        Chain{"ChangedThenUnchanged", {FilterKind::crStrip, FilterKind::endMarkCut}},
        Chain{"ThreeFilters", {FilterKind::endMarkCut, FilterKind::crStrip, FilterKind::lfWiden}}),
    [](const auto& chain) { return std::string(chain.param.name); });

}  // namespace
}  // namespace retrotext
