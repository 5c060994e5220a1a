#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The fast cores of CRSTRIP and CRADD, over whole groups of 16 bytes. Each
// takes as many groups from the start of `in` as it can and leaves the rest,
// always fewer than 32 bytes, to the filter's own step().
namespace retrotext::kernels {

struct Progress {
    std::size_t consumed = 0;
    std::size_t produced = 0;
};

// Every CR dropped. out has room for in.size() + 16 bytes.
Progress dropCarriageReturns(std::span<const std::uint8_t> in, std::uint8_t* out);

// A CR put before every LF that does not follow one; afterCarriageReturn says
// whether the byte before in[0] was a CR. out has room for 2 * in.size() + 16.
Progress widenLineFeeds(std::span<const std::uint8_t> in, bool afterCarriageReturn,
                        std::uint8_t* out);

// Whether some LF in `in` follows no CR (afterCarriageReturn: whether the
// byte before in[0] was one), that is, whether widening would change it.
bool holdsBareLineFeed(std::span<const std::uint8_t> in, bool afterCarriageReturn);

// Every kernel of each kind that this processor can run, the fastest first
// (the one the above use) and the portable one last, so that tests can hold
// each of them to the definition.
using DropKernel = Progress (*)(std::span<const std::uint8_t> in, std::uint8_t* out);
using WidenKernel = Progress (*)(std::span<const std::uint8_t> in, bool afterCarriageReturn,
                                 std::uint8_t* out);
using BareLineFeedFinder = bool (*)(std::span<const std::uint8_t> in, bool afterCarriageReturn);
std::vector<DropKernel> dropKernels();
std::vector<WidenKernel> widenKernels();
std::vector<BareLineFeedFinder> bareLineFeedFinders();

}  // namespace retrotext::kernels
