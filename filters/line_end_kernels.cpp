#include "filters/line_end_kernels.h"

#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "filters/fast_path.h"
#include "filters/processor.h"
#include "filters/text_filter.h"

#if defined(RETROTEXT_SSSE3_KERNELS)
#include <immintrin.h>
#endif

namespace retrotext::kernels {
namespace {

using namespace fastpath;

// Portable: each group of 16 is stored whole, then again from after each
// byte to drop (or from each place to insert before) on top of it, so a run
// costs one store. Such a store reads up to 16 bytes past its group, hence
// the groups stop 32 bytes short of the end.

Progress dropCarriageReturnsByRuns(std::span<const std::uint8_t> in, std::uint8_t* out) {
    Progress done;
    for (; done.consumed + 2 * groupSize <= in.size(); done.consumed += groupSize) {
        const std::uint8_t* group = &in[done.consumed];
        std::size_t runStart = 0;
        for (std::uint32_t crs = positionsOf(carriageReturn, group); crs != 0; crs &= crs - 1) {
            const std::size_t cr = lowestPosition(crs);
            copyGroup(out + done.produced, group + runStart);
            done.produced += cr - runStart;
            runStart = cr + 1;
        }
        copyGroup(out + done.produced, group + runStart);
        done.produced += groupSize - runStart;
    }
    return done;
}

Progress widenLineFeedsByRuns(std::span<const std::uint8_t> in, bool afterCarriageReturn,
                              std::uint8_t* out) {
    Progress done;
    for (; done.consumed + 2 * groupSize <= in.size(); done.consumed += groupSize) {
        const std::uint8_t* group = &in[done.consumed];
        std::size_t runStart = 0;
        for (std::uint32_t lfs = positionsOf(lineFeed, group); lfs != 0; lfs &= lfs - 1) {
            const std::size_t lf = lowestPosition(lfs);
            copyGroup(out + done.produced, group + runStart);
            done.produced += lf - runStart;
            if (!(lf == 0 ? afterCarriageReturn : group[lf - 1] == carriageReturn)) {
                out[done.produced++] = carriageReturn;
            }
            runStart = lf;
        }
        copyGroup(out + done.produced, group + runStart);
        done.produced += groupSize - runStart;
        afterCarriageReturn = group[groupSize - 1] == carriageReturn;
    }
    return done;
}

// Portable: the CRs and LFs of each group of 16 as bits.
bool holdsBareLineFeedByGroups(std::span<const std::uint8_t> in, bool afterCarriageReturn) {
    std::size_t at = 0;
    for (; at + groupSize <= in.size(); at += groupSize) {
        const std::uint32_t crs = positionsOf(carriageReturn, &in[at]);
        const std::uint32_t lfs = positionsOf(lineFeed, &in[at]);
        if (crLfPositions(crs, lfs, afterCarriageReturn) != lfs) {
            return true;
        }
        afterCarriageReturn = endsInCarriageReturn(crs);
    }
    for (bool previousIsCarriageReturn = afterCarriageReturn; at < in.size(); ++at) {
        if (in[at] == lineFeed && !previousIsCarriageReturn) {
            return true;
        }
        previousIsCarriageReturn = in[at] == carriageReturn;
    }
    return false;
}

#if defined(RETROTEXT_SSSE3_KERNELS)

// With SSSE3 a group needs no branch: each half of 8 bytes is rearranged by
// one byte shuffle, chosen from a table by the bit pattern of the bytes to
// drop (or to insert before), and stored whole; the count of bytes meant
// moves the output on. Mispredicted branches on the places of line ends
// otherwise cost more than the work itself.

struct ShuffleTables {
    // drop[m]: the bytes of a half whose bit in m is clear, in order.
    alignas(16) std::array<std::array<std::uint8_t, 16>, 256> drop{};
    // widen[m]: each byte of a half, after index 8 (a CR) where its bit is set.
    alignas(16) std::array<std::array<std::uint8_t, 16>, 256> widen{};

    constexpr ShuffleTables() {
        for (unsigned m = 0; m < 256; ++m) {
            drop[m].fill(0x80);
            widen[m].fill(0x80);
            std::size_t kept = 0;
            std::size_t widened = 0;
            for (std::uint8_t k = 0; k < 8; ++k) {
                if ((m >> k & 1u) == 0) {
                    drop[m][kept++] = k;
                } else {
                    widen[m][widened++] = 8;
                }
                widen[m][widened++] = k;
            }
        }
    }
};

constexpr ShuffleTables tables;

RETROTEXT_SSSE3_TARGET __m128i shuffled(__m128i bytes, const std::uint8_t* order) {
    return _mm_shuffle_epi8(bytes, _mm_load_si128(reinterpret_cast<const __m128i*>(order)));
}

std::uint32_t positionsIn(__m128i bytes, std::uint8_t value) {
    return static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(value)))));
}

RETROTEXT_SSSE3_TARGET Progress dropCarriageReturnsByShuffle(std::span<const std::uint8_t> in,
                                                             std::uint8_t* out) {
    Progress done;
    for (; done.consumed + groupSize <= in.size(); done.consumed += groupSize) {
        const __m128i group = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&in[done.consumed]));
        const std::uint32_t crs = positionsIn(group, carriageReturn);
        const std::uint32_t low = crs & 0xFFu;
        const std::uint32_t high = crs >> 8;
        const __m128i highHalf = _mm_srli_si128(group, 8);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + done.produced),
                         shuffled(group, tables.drop[low].data()));
        done.produced += 8 - static_cast<std::size_t>(__builtin_popcount(low));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + done.produced),
                         shuffled(highHalf, tables.drop[high].data()));
        done.produced += 8 - static_cast<std::size_t>(__builtin_popcount(high));
    }
    return done;
}

RETROTEXT_SSSE3_TARGET Progress widenLineFeedsByShuffle(std::span<const std::uint8_t> in,
                                                        bool afterCarriageReturn,
                                                        std::uint8_t* out) {
    Progress done;
    const __m128i carriageReturns = _mm_set1_epi8(static_cast<char>(carriageReturn));
    std::uint32_t crBefore = afterCarriageReturn ? 1u : 0u;
    for (; done.consumed + groupSize <= in.size(); done.consumed += groupSize) {
        const __m128i group = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&in[done.consumed]));
        const std::uint32_t crs = positionsIn(group, carriageReturn);
        const std::uint32_t widened = positionsIn(group, lineFeed) & ~((crs << 1) | crBefore);
        crBefore = crs >> 15;
        const std::uint32_t low = widened & 0xFFu;
        const std::uint32_t high = widened >> 8;
        // Each half with eight CRs beside it, for the shuffle to take from.
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(out + done.produced),
            shuffled(_mm_unpacklo_epi64(group, carriageReturns), tables.widen[low].data()));
        done.produced += 8 + static_cast<std::size_t>(__builtin_popcount(low));
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(out + done.produced),
            shuffled(_mm_unpackhi_epi64(group, carriageReturns), tables.widen[high].data()));
        done.produced += 8 + static_cast<std::size_t>(__builtin_popcount(high));
    }
    return done;
}

#if defined(RETROTEXT_AVX2_KERNELS)

// With AVX2 a group is 32 bytes, and each quarter of 8 is rearranged as above
// by one wide shuffle (which works within each 16-byte lane). What limits the
// SSSE3 way is the number of instructions, not branches or memory, so this
// one runs fewer for each byte: a quarter's order is 8 bytes from a table that
// its bit pattern indexes without a shift, and the length of what a quarter
// writes comes from a table too.

struct WideTables {
    // dropLow[m] and dropHigh[m]: the order of drop[m] for the low or the high
    // half of a lane; dropLength[m]: how many bytes it keeps.
    std::array<std::uint64_t, 256> dropLow{};
    std::array<std::uint64_t, 256> dropHigh{};
    std::array<std::uint8_t, 256> dropLength{};
    // widenLength[m]: how many bytes widen[m] writes.
    std::array<std::uint8_t, 256> widenLength{};

    constexpr WideTables() {
        for (unsigned m = 0; m < 256; ++m) {
            for (unsigned k = 8; k-- > 0;) {
                dropLow[m] = dropLow[m] << 8 | tables.drop[m][k];
                dropHigh[m] =
                    dropHigh[m] << 8 | (tables.drop[m][k] == 0x80 ? 0x80 : tables.drop[m][k] + 8);
            }
            const auto ones = static_cast<std::uint8_t>(std::popcount(m));
            dropLength[m] = static_cast<std::uint8_t>(8 - ones);
            widenLength[m] = static_cast<std::uint8_t>(8 + ones);
        }
    }
};

constexpr WideTables wide;

constexpr std::size_t wideGroup = 2 * groupSize;

__attribute__((target("avx2"))) std::uint32_t positionsIn(__m256i bytes, std::uint8_t value) {
    return static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(static_cast<char>(value)))));
}

__attribute__((target("avx2"))) void storeLow(std::uint8_t* to, __m128i bytes) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to), bytes);
}

__attribute__((target("avx2"))) void storeHigh(std::uint8_t* to, __m128i bytes) {
    const auto high = static_cast<std::uint64_t>(_mm_extract_epi64(bytes, 1));
    std::memcpy(to, &high, sizeof high);
}

__attribute__((target("avx2"))) void store(std::uint8_t* to, __m128i bytes) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes);
}

__attribute__((target("avx2"))) Progress dropCarriageReturnsByWideShuffle(
    std::span<const std::uint8_t> in, std::uint8_t* out) {
    Progress done;
    for (; done.consumed + wideGroup <= in.size(); done.consumed += wideGroup) {
        const __m256i group =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&in[done.consumed]));
        const std::uint32_t crs = positionsIn(group, carriageReturn);
        const std::uint32_t q0 = crs & 0xFFu, q1 = crs >> 8 & 0xFFu, q2 = crs >> 16 & 0xFFu,
                            q3 = crs >> 24;
        const __m256i order = _mm256_setr_epi64x(
            static_cast<long long>(wide.dropLow[q0]), static_cast<long long>(wide.dropHigh[q1]),
            static_cast<long long>(wide.dropLow[q2]), static_cast<long long>(wide.dropHigh[q3]));
        const __m256i packed = _mm256_shuffle_epi8(group, order);
        const __m128i lowLane = _mm256_castsi256_si128(packed);
        const __m128i highLane = _mm256_extracti128_si256(packed, 1);
        const std::size_t k0 = wide.dropLength[q0], k1 = wide.dropLength[q1],
                          k2 = wide.dropLength[q2], k3 = wide.dropLength[q3];
        std::uint8_t* const at = out + done.produced;
        storeLow(at, lowLane);
        storeHigh(at + k0, lowLane);
        storeLow(at + (k0 + k1), highLane);
        storeHigh(at + (k0 + k1) + k2, highLane);
        done.produced += (k0 + k1) + (k2 + k3);
    }
    return done;
}

__attribute__((target("avx2"))) __m256i orderOfLanes(const std::uint8_t* low,
                                                     const std::uint8_t* high) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(low))),
        _mm_load_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

__attribute__((target("avx2"))) Progress widenLineFeedsByWideShuffle(
    std::span<const std::uint8_t> in, bool afterCarriageReturn, std::uint8_t* out) {
    Progress done;
    const __m256i carriageReturns = _mm256_set1_epi8(static_cast<char>(carriageReturn));
    std::uint32_t crBefore = afterCarriageReturn ? 1u : 0u;
    for (; done.consumed + wideGroup <= in.size(); done.consumed += wideGroup) {
        const __m256i group =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&in[done.consumed]));
        const std::uint32_t crs = positionsIn(group, carriageReturn);
        const std::uint32_t widened = positionsIn(group, lineFeed) & ~((crs << 1) | crBefore);
        crBefore = crs >> 31;
        const std::uint32_t q0 = widened & 0xFFu, q1 = widened >> 8 & 0xFFu,
                            q2 = widened >> 16 & 0xFFu, q3 = widened >> 24;
        // Quarters 0 and 2 (the lanes' low halves) and 1 and 3 (high
        // halves), each with eight CRs beside it in its lane.
        const __m256i even =
            _mm256_shuffle_epi8(_mm256_unpacklo_epi64(group, carriageReturns),
                                orderOfLanes(tables.widen[q0].data(), tables.widen[q2].data()));
        const __m256i odd =
            _mm256_shuffle_epi8(_mm256_unpackhi_epi64(group, carriageReturns),
                                orderOfLanes(tables.widen[q1].data(), tables.widen[q3].data()));
        const std::size_t w0 = wide.widenLength[q0], w1 = wide.widenLength[q1],
                          w2 = wide.widenLength[q2], w3 = wide.widenLength[q3];
        std::uint8_t* const at = out + done.produced;
        store(at, _mm256_castsi256_si128(even));
        store(at + w0, _mm256_castsi256_si128(odd));
        store(at + (w0 + w1), _mm256_extracti128_si256(even, 1));
        store(at + (w0 + w1) + w2, _mm256_extracti128_si256(odd, 1));
        done.produced += (w0 + w1) + (w2 + w3);
    }
    return done;
}

// Each byte is compared with LF, and the byte before it, loaded from one
// place earlier, with CR; 64 bytes are looked at for each branch.
__attribute__((target("avx2"))) __m256i bareLineFeedsIn(const std::uint8_t* group) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(group));
    const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(group - 1));
    return _mm256_andnot_si256(
        _mm256_cmpeq_epi8(before, _mm256_set1_epi8(static_cast<char>(carriageReturn))),
        _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(static_cast<char>(lineFeed))));
}

__attribute__((target("avx2"))) bool holdsBareLineFeedByWideCompares(
    std::span<const std::uint8_t> in, bool afterCarriageReturn) {
    if (in.empty()) {
        return false;
    }
    if (in[0] == lineFeed && !afterCarriageReturn) {
        return true;
    }
    std::size_t at = 1;
    for (; at + 2 * wideGroup <= in.size(); at += 2 * wideGroup) {
        const __m256i bare =
            _mm256_or_si256(bareLineFeedsIn(&in[at]), bareLineFeedsIn(&in[at + wideGroup]));
        if (_mm256_testz_si256(bare, bare) == 0) {
            return true;
        }
    }
    return holdsBareLineFeedByGroups(in.subspan(at), in[at - 1] == carriageReturn);
}

#endif  // RETROTEXT_AVX2_KERNELS
#endif  // RETROTEXT_SSSE3_KERNELS

}  // namespace

std::vector<DropKernel> dropKernels() {
    std::vector<DropKernel> kernels;
#if defined(RETROTEXT_AVX2_KERNELS)
    if (canRunAvx2()) {
        kernels.push_back(dropCarriageReturnsByWideShuffle);
    }
#endif
#if defined(RETROTEXT_SSSE3_KERNELS)
    if (canRunSsse3()) {
        kernels.push_back(dropCarriageReturnsByShuffle);
    }
#endif
    kernels.push_back(dropCarriageReturnsByRuns);
    return kernels;
}

std::vector<BareLineFeedFinder> bareLineFeedFinders() {
    std::vector<BareLineFeedFinder> finders;
#if defined(RETROTEXT_AVX2_KERNELS)
    if (canRunAvx2()) {
        finders.push_back(holdsBareLineFeedByWideCompares);
    }
#endif
    finders.push_back(holdsBareLineFeedByGroups);
    return finders;
}

std::vector<WidenKernel> widenKernels() {
    std::vector<WidenKernel> kernels;
#if defined(RETROTEXT_AVX2_KERNELS)
    if (canRunAvx2()) {
        kernels.push_back(widenLineFeedsByWideShuffle);
    }
#endif
#if defined(RETROTEXT_SSSE3_KERNELS)
    if (canRunSsse3()) {
        kernels.push_back(widenLineFeedsByShuffle);
    }
#endif
    kernels.push_back(widenLineFeedsByRuns);
    return kernels;
}

namespace {

const DropKernel fastestDrop = dropKernels().front();
const WidenKernel fastestWiden = widenKernels().front();
const BareLineFeedFinder fastestBareLineFeedFinder = bareLineFeedFinders().front();

}  // namespace

Progress dropCarriageReturns(std::span<const std::uint8_t> in, std::uint8_t* out) {
    return fastestDrop(in, out);
}

Progress widenLineFeeds(std::span<const std::uint8_t> in, bool afterCarriageReturn,
                        std::uint8_t* out) {
    return fastestWiden(in, afterCarriageReturn, out);
}

bool holdsBareLineFeed(std::span<const std::uint8_t> in, bool afterCarriageReturn) {
    return fastestBareLineFeedFinder(in, afterCarriageReturn);
}

}  // namespace retrotext::kernels
