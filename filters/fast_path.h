#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

#include "bytes/text_bytes.h"
#include "filters/text_filter.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// What the filters' convertBlock() fast paths share beyond bytes/text_bytes.h:
// copying a group of 16 bytes at once, and stepping byte by byte where a
// group needs it.
namespace retrotext::fastpath {

inline std::size_t lowestPosition(std::uint32_t positions) {
    return static_cast<std::size_t>(std::countr_zero(positions));
}

// Stores all 16 bytes at once; the caller counts only those it meant to write.
inline void copyGroup(std::uint8_t* to, const std::uint8_t* from) {
    std::memcpy(to, from, groupSize);
}

// Copies a group with every `from` byte made `to`.
inline void copyGroupReplacing(std::uint8_t* out, const std::uint8_t* group, std::uint8_t from,
                               std::uint8_t by) {
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(group));
    const __m128i hits = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(from)));
    const __m128i replaced = _mm_or_si128(
        _mm_andnot_si128(hits, bytes), _mm_and_si128(hits, _mm_set1_epi8(static_cast<char>(by))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), replaced);
#else
    std::uint8_t bytes[groupSize];
    std::memcpy(bytes, group, groupSize);
    for (std::uint8_t& byte : bytes) {
        byte = byte == from ? by : byte;
    }
    std::memcpy(out, bytes, groupSize);
#endif
}

// A block that passes as it is up to the first `stopAt` byte, which stops the
// filter and is dropped: the bytes before it stay where they are, for the
// caller to take from there.
inline BlockResult passUpTo(std::uint8_t stopAt, std::span<const std::uint8_t> in) {
    const void* found = std::memchr(in.data(), stopAt, in.size());
    if (found == nullptr) {
        return {in.size(), in.size(), false, true};
    }
    const auto kept = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - in.data());
    return {kept + 1, kept, true, true};
}

// in[from] onwards through the filter's own step(), writing on at out[written]:
// the definition itself, for the bytes a fast path leaves.
template <typename Filter>
BlockResult stepThrough(Filter& filter, std::span<const std::uint8_t> in, std::size_t from,
                        std::uint8_t* out, std::size_t written) {
    for (std::size_t i = from; i < in.size(); ++i) {
        const FilterStep step = filter.Filter::step(in[i]);
        written += step.writeTo(out + written);
        if (step.stop) {
            return {i + 1, written, true};
        }
    }
    return {in.size(), written, false};
}

// For a filter that never stops: each whole group of 16 to `takeGroup(group,
// to)`, which writes all 16 bytes of one that needs no step, and says
// whether it did; a group it leaves, and the bytes after the last whole
// group, go through the filter's own step().
template <typename Filter, typename TakeGroup>
BlockResult takeGroupsOrStep(Filter& filter, std::span<const std::uint8_t> in, std::uint8_t* out,
                             TakeGroup takeGroup) {
    std::size_t written = 0;
    std::size_t at = 0;
    for (; at + groupSize <= in.size(); at += groupSize) {
        written = takeGroup(&in[at], out + written)
                      ? written + groupSize
                      : stepThrough(filter, in.first(at + groupSize), at, out, written).produced;
    }
    return stepThrough(filter, in, at, out, written);
}

}  // namespace retrotext::fastpath
