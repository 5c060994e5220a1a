#include "filters/decode_kernels.h"

#include <bit>

#include "filters/processor.h"

#if defined(RETROTEXT_AVX2_KERNELS)
#include <immintrin.h>
#endif

namespace retrotext::kernels {

std::optional<HighByteUtf8> highByteUtf8Of(std::span<const FilterStep, 128> utf8OfHighByte) {
    HighByteUtf8 table;
    for (const FilterStep& character : utf8OfHighByte) {
        if (character.count != 2 && character.count != 3) {
            return std::nullopt;
        }
    }
    for (std::size_t p = 0; p < table.planes.size(); ++p) {
        const auto byteOf = [&](std::size_t high) { return utf8OfHighByte[high].bytes()[p]; };
        for (std::size_t k = 0; k < 8; ++k) {
            for (std::size_t j = 0; j < 16; ++j) {
                const std::uint8_t entry =
                    k == 0 ? byteOf(j) : byteOf(16 * k + j) ^ byteOf(16 * (k - 1) + j);
                table.planes[p][k][j] = entry;
                table.planes[p][k][j + 16] = entry;
            }
        }
    }
    return table;
}

namespace {

#if defined(RETROTEXT_AVX2_KERNELS)

// With AVX2, 32 bytes at a time: the three bytes of each byte's UTF-8 looked
// up in three planes, put side by side in a slot of 4 bytes each, and each
// quarter's 4 slots closed up by one byte shuffle chosen by their lengths.
// Gathers would look a byte's UTF-8 up whole but are slower than the 24
// shuffles on the processors at hand.

constexpr std::size_t wideGroup = 32;

// The helpers are inlined into the kernel and their loops unrolled: else, at
// -O2, the compiler passes their vectors through memory, which measured 40%
// slower.
#define RETROTEXT_AVX2_HELPER __attribute__((target("avx2,popcnt"), always_inline)) inline

// order[code]: the bytes meant of a quarter's 4 slots, in order, where bit c
// of the code says that byte c is above 7Fh and bit 4 + c that its UTF-8 has
// three bytes.
struct CompactionTable {
    alignas(16) std::array<std::array<std::uint8_t, 16>, 256> order{};

    constexpr CompactionTable() {
        for (unsigned code = 0; code < 256; ++code) {
            order[code].fill(0x80);
            std::size_t placed = 0;
            for (std::uint8_t slot = 0; slot < 4; ++slot) {
                const unsigned length = 1 + (code >> slot & 1u) + (code >> (4 + slot) & 1u);
                for (std::uint8_t k = 0; k < length; ++k) {
                    order[code][placed++] = static_cast<std::uint8_t>(4 * slot + k);
                }
            }
        }
    }
};

constexpr CompactionTable compaction;

RETROTEXT_AVX2_HELPER std::size_t lengthOf(unsigned code) {
    return 4 + static_cast<std::size_t>(std::popcount(code));
}

// Bytes of UTF-8, a vector for each place in a character.
struct Utf8Planes {
    __m256i lead;
    __m256i second;
    __m256i third;
};

// A high byte's index into sub-table k is its low 7 bits less 16k: below
// zero, where its high nibble is below k, the shuffle gives 0.
struct SubTableIndexes {
    __m256i of[8];
};

RETROTEXT_AVX2_HELPER SubTableIndexes subTableIndexesOf(__m256i bytes) {
    const __m256i low7 = _mm256_and_si256(bytes, _mm256_set1_epi8(0x7F));
    SubTableIndexes indexes;
#pragma GCC unroll 8
    for (std::size_t k = 0; k < 8; ++k) {
        indexes.of[k] = _mm256_sub_epi8(low7, _mm256_set1_epi8(static_cast<char>(16 * k)));
    }
    return indexes;
}

RETROTEXT_AVX2_HELPER __m256i lookedUpIn(const HighByteUtf8::Plane& plane,
                                         const SubTableIndexes& indexes, std::size_t k) {
    const __m256i subTable = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(plane[k].data()));
    return _mm256_shuffle_epi8(subTable, indexes.of[k]);
}

// The XOR of the 8 lookups, as a tree, which keeps the chain short.
RETROTEXT_AVX2_HELPER __m256i lookedUpPlane(const HighByteUtf8::Plane& plane,
                                            const SubTableIndexes& indexes) {
    const __m256i low = _mm256_xor_si256(
        _mm256_xor_si256(lookedUpIn(plane, indexes, 0), lookedUpIn(plane, indexes, 1)),
        _mm256_xor_si256(lookedUpIn(plane, indexes, 2), lookedUpIn(plane, indexes, 3)));
    const __m256i high = _mm256_xor_si256(
        _mm256_xor_si256(lookedUpIn(plane, indexes, 4), lookedUpIn(plane, indexes, 5)),
        _mm256_xor_si256(lookedUpIn(plane, indexes, 6), lookedUpIn(plane, indexes, 7)));
    return _mm256_xor_si256(low, high);
}

// Each plane looked up on its own: one loop over the sub-tables for all
// three measured slower.
RETROTEXT_AVX2_HELPER Utf8Planes lookedUp(const HighByteUtf8& table, __m256i bytes) {
    const SubTableIndexes indexes = subTableIndexesOf(bytes);
    return {lookedUpPlane(table.planes[0], indexes), lookedUpPlane(table.planes[1], indexes),
            lookedUpPlane(table.planes[2], indexes)};
}

// A quarter's order in both lanes: a load alone, where an insert into the
// high lane would take a shuffle unit, which the lookups keep busy.
RETROTEXT_AVX2_HELPER __m256i orderInBothLanes(unsigned code) {
    return _mm256_broadcastsi128_si256(
        _mm_load_si128(reinterpret_cast<const __m128i*>(compaction.order[code].data())));
}

// The slots of quarter q in the low lane and of quarter q + 4 in the high
// one, closed up by their codes.
RETROTEXT_AVX2_HELPER __m256i compacted(__m256i slots, unsigned lowCode, unsigned highCode) {
    const __m256i order =
        _mm256_blend_epi32(orderInBothLanes(lowCode), orderInBothLanes(highCode), 0xF0);
    return _mm256_shuffle_epi8(slots, order);
}

// Each quarter's code in a byte of its own, from its 4 bytes' top bits
// beside those of whether each lead starts three bytes (E0h and above):
// quarters 0, 1, 4, 5 from the low halves of the lanes, 2, 3, 6, 7 from the
// high.
RETROTEXT_AVX2_HELPER std::array<unsigned, 8> codesOf(__m256i bytes, __m256i lead) {
    const __m256i threeBytes =
        _mm256_cmpeq_epi8(_mm256_max_epu8(lead, _mm256_set1_epi8(static_cast<char>(0xE0))), lead);
    const auto even =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_unpacklo_epi32(bytes, threeBytes)));
    const auto odd =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_unpackhi_epi32(bytes, threeBytes)));
    const auto code = [](std::uint32_t codes, unsigned place) {
        return codes >> (8 * place) & 0xFF;
    };
    return {code(even, 0), code(even, 1), code(odd, 0), code(odd, 1),
            code(even, 2), code(even, 3), code(odd, 2), code(odd, 3)};
}

// 32 bytes, not all ASCII; each quarter is stored whole, 16 bytes, and the
// next put after as many as it means.
RETROTEXT_AVX2_HELPER std::size_t writeDecoded(__m256i bytes, const HighByteUtf8& table,
                                               std::uint8_t* out) {
    const Utf8Planes utf8 = lookedUp(table, bytes);
    // An ASCII byte's lookups give another byte's UTF-8: its lead is itself,
    // and its other slots go unread.
    const __m256i lead = _mm256_blendv_epi8(bytes, utf8.lead, bytes);

    // Within each lane, bytes 0-7 then 8-15 side by side, then in slots of 4.
    const __m256i firstTwoLow = _mm256_unpacklo_epi8(lead, utf8.second);
    const __m256i firstTwoHigh = _mm256_unpackhi_epi8(lead, utf8.second);
    const __m256i thirdLow = _mm256_unpacklo_epi8(utf8.third, utf8.third);
    const __m256i thirdHigh = _mm256_unpackhi_epi8(utf8.third, utf8.third);
    const std::array<unsigned, 8> codes = codesOf(bytes, lead);
    const __m256i packed[4] = {
        compacted(_mm256_unpacklo_epi16(firstTwoLow, thirdLow), codes[0], codes[4]),
        compacted(_mm256_unpackhi_epi16(firstTwoLow, thirdLow), codes[1], codes[5]),
        compacted(_mm256_unpacklo_epi16(firstTwoHigh, thirdHigh), codes[2], codes[6]),
        compacted(_mm256_unpackhi_epi16(firstTwoHigh, thirdHigh), codes[3], codes[7])};

    std::size_t written = 0;
#pragma GCC unroll 4
    for (std::size_t q = 0; q < 4; ++q) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + written),
                         _mm256_castsi256_si128(packed[q]));
        written += lengthOf(codes[q]);
    }
#pragma GCC unroll 4
    for (std::size_t q = 0; q < 4; ++q) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + written),
                         _mm256_extracti128_si256(packed[q], 1));
        written += lengthOf(codes[q + 4]);
    }
    return written;
}

__attribute__((target("avx2,popcnt"))) Progress decodeByWideShuffle(
    std::span<const std::uint8_t> in, const HighByteUtf8& table, std::uint8_t* out) {
    Progress done;
    for (; done.consumed + wideGroup <= in.size(); done.consumed += wideGroup) {
        const __m256i bytes =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&in[done.consumed]));
        if (_mm256_movemask_epi8(bytes) == 0) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + done.produced), bytes);
            done.produced += wideGroup;
        } else {
            done.produced += writeDecoded(bytes, table, out + done.produced);
        }
    }
    return done;
}

#undef RETROTEXT_AVX2_HELPER

#endif

}  // namespace

std::vector<DecodeKernel> decodeKernels() {
    std::vector<DecodeKernel> kernels;
#if defined(RETROTEXT_AVX2_KERNELS)
    // canRunSsse3() answers for POPCNT too, which counts the lengths.
    if (canRunAvx2() && canRunSsse3()) {
        kernels.push_back(decodeByWideShuffle);
    }
#endif
    return kernels;
}

namespace {

const std::vector<DecodeKernel> availableKernels = decodeKernels();

}  // namespace

Progress decodeEveryByte(std::span<const std::uint8_t> in, const HighByteUtf8& table,
                         std::uint8_t* out) {
    return availableKernels.empty() ? Progress{} : availableKernels.front()(in, table, out);
}

}  // namespace retrotext::kernels
