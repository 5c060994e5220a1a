#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The bytes of text that both the filters and the formats read, below both:
// what the formats give a meaning, and looking at 16 of them at once.
namespace retrotext {

inline constexpr std::uint8_t tab = 0x09;
inline constexpr std::uint8_t lineFeed = 0x0A;
inline constexpr std::uint8_t carriageReturn = 0x0D;
inline constexpr std::uint8_t endMark = 0x1A;  // Ctrl-Z
inline constexpr std::uint8_t blank = 0x20;

namespace fastpath {

inline constexpr std::size_t groupSize = 16;

// Bit k is set where group[k] is `value`.
inline std::uint32_t positionsOf(std::uint8_t value, const std::uint8_t* group) {
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(group));
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(value));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)));
#else
    std::uint32_t positions = 0;
    for (std::size_t k = 0; k < groupSize; ++k) {
        positions |= std::uint32_t{group[k] == value} << k;
    }
    return positions;
#endif
}

// Bit k is set where group[k] is above 7Fh: not ASCII.
inline std::uint32_t positionsAbove7F(const std::uint8_t* group) {
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(group));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(bytes));
#else
    std::uint32_t positions = 0;
    for (std::size_t k = 0; k < groupSize; ++k) {
        positions |= std::uint32_t{group[k] > 0x7F} << k;
    }
    return positions;
#endif
}

// How many bits of a group's positions are set, without the library call
// that std::popcount makes where the processor's own instruction may be missing.
inline unsigned positionCount(std::uint32_t positions) {
    positions = positions - ((positions >> 1) & 0x55555555u);
    positions = (positions & 0x33333333u) + ((positions >> 2) & 0x33333333u);
    positions = (positions + (positions >> 4)) & 0x0F0F0F0Fu;
    return (positions * 0x01010101u) >> 24;
}

// The line feeds of a group that follow a carriage return, as bits.
inline std::uint32_t crLfPositions(std::uint32_t crs, std::uint32_t lfs, bool afterCarriageReturn) {
    return lfs & ((crs << 1) | (afterCarriageReturn ? 1u : 0u));
}

inline bool endsInCarriageReturn(std::uint32_t crs) {
    return (crs >> (groupSize - 1)) != 0;
}

}  // namespace fastpath
}  // namespace retrotext
