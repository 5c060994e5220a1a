#include "filters/wordstar_decode_filter.h"

#include <algorithm>
#include <array>
#include <optional>

#include "filters/fast_path.h"

namespace retrotext {
namespace {

using fastpath::groupSize;

constexpr std::uint8_t lowBits = 0x7F;
constexpr std::uint8_t highBit = 0x80;
constexpr std::uint8_t lastControl = 0x1F;
constexpr std::uint8_t nul = 0x00;
constexpr std::uint8_t formFeed = 0x0C;
constexpr std::uint8_t bindingSpace = 0x0F;
constexpr std::uint8_t softHyphen = 0x1E;
constexpr std::uint8_t lineEndHyphen = 0x1F;
constexpr std::uint8_t hyphen = '-';

// The byte that a WordStar byte becomes in plain text, or none.
constexpr std::optional<std::uint8_t> plainByteOf(std::uint8_t byte) {
    const auto low = static_cast<std::uint8_t>(byte & lowBits);
    const bool bitSevenSet = byte >= highBit;
    if (low > lastControl) {
        return low;
    }
    switch (low) {
        case bindingSpace:
            return blank;
        case lineEndHyphen:
            return hyphen;
        case tab:
        case lineFeed:
        case formFeed:
            return low;
        // 8Dh, the CR of a soft line end, is dropped wherever it stands: the
        // LF after it ends the line in plain text, and a bare one, which the
        // line-end filters before this one never saw as a CR, would be left
        // a stray CR in text whose lines end in LF alone. A cleared 9Ah or
        // 80h would likewise make an end mark or a NUL that the file does
        // not hold.
        case carriageReturn:
        case endMark:
        case nul:
            return bitSevenSet ? std::nullopt : std::optional<std::uint8_t>(low);
        default:  // softHyphen, and the print controls
            return std::nullopt;
    }
}

constexpr std::array<FilterStep, 256> plainSteps = [] {
    std::array<FilterStep, 256> steps{};
    for (std::size_t byte = 0; byte < steps.size(); ++byte) {
        const std::optional<std::uint8_t> plain = plainByteOf(static_cast<std::uint8_t>(byte));
        steps[byte] = plain ? FilterStep::of(*plain) : FilterStep::nothing();
    }
    return steps;
}();
static_assert(!plainByteOf(softHyphen) && !plainByteOf(0x8D) && plainByteOf(0xEF) == 'o');

bool isAsciiText(std::uint8_t byte) {
    return (byte > lastControl && byte < highBit) || byte == tab || byte == lineFeed;
}

#if defined(__SSE2__)

// Where a group's bytes are control bytes other than TAB and LF, as 0xFF.
__m128i marksIn(__m128i bytes) {
    const __m128i controls = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(lastControl)), bytes);
    const __m128i lineBytes = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(tab)),
                                           _mm_cmpeq_epi8(bytes, _mm_set1_epi8(lineFeed)));
    return _mm_andnot_si128(lineBytes, controls);
}

__m128i loadGroup(const std::uint8_t* group) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(group));
}

#endif

// Where every byte of a group becomes its low 7 bits (bit 7 marks most word
// ends, so that most groups of a document hold one), stores them at out.
bool clearsBitSevenOnly(const std::uint8_t* group, std::uint8_t* out) {
#if defined(__SSE2__)
    const __m128i cleared = _mm_and_si128(loadGroup(group), _mm_set1_epi8(lowBits));
    if (_mm_movemask_epi8(marksIn(cleared)) != 0) {
        return false;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), cleared);
    return true;
#else
    std::uint8_t cleared[groupSize];
    for (std::size_t k = 0; k < groupSize; ++k) {
        cleared[k] = static_cast<std::uint8_t>(group[k] & lowBits);
        if (!isAsciiText(cleared[k])) {
            return false;
        }
    }
    fastpath::copyGroup(out, cleared);
    return true;
#endif
}

bool isAsciiTextGroup(const std::uint8_t* group) {
#if defined(__SSE2__)
    const __m128i bytes = loadGroup(group);
    return _mm_movemask_epi8(_mm_or_si128(bytes, marksIn(bytes))) == 0;
#else
    return std::all_of(group, group + groupSize, isAsciiText);
#endif
}

}  // namespace

FilterStep WordStarDecodeFilter::step(std::uint8_t byte) {
    return plainSteps[byte];
}

// A group that holds a byte which is dropped or becomes another goes a byte
// at a time.
BlockResult WordStarDecodeFilter::convertBlock(std::span<const std::uint8_t> in,
                                               std::uint8_t* out) {
    std::size_t written = 0;
    for (std::size_t at = 0; at < in.size();) {
        if (at + groupSize <= in.size() && clearsBitSevenOnly(&in[at], out + written)) {
            written += groupSize;
            at += groupSize;
            continue;
        }
        const std::size_t groupEnd = std::min(in.size(), at + groupSize);
        for (; at < groupEnd; ++at) {
            written += step(in[at]).writeTo(out + written);
        }
    }
    return {in.size(), written, false};
}

bool WordStarDecodeFilter::passAsItIs(std::span<const std::uint8_t> in) {
    std::size_t at = 0;
    for (; at + groupSize <= in.size(); at += groupSize) {
        if (!isAsciiTextGroup(&in[at])) {
            return false;
        }
    }
    return !in.empty() &&
           std::all_of(in.begin() + static_cast<std::ptrdiff_t>(at), in.end(), isAsciiText);
}

}  // namespace retrotext
