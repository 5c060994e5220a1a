#include "formats/text_scanner.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "filters/fast_path.h"

namespace retrotext::scan {
namespace {

using fastpath::crLfPositions;
using fastpath::endsInCarriageReturn;
using fastpath::groupSize;
using fastpath::positionsOf;

constexpr std::uint8_t nul = 0x00;

// The byte that stops a scanner besides the end mark: a NUL, or the end mark
// once more where NULs no longer matter.
std::uint8_t secondStop(bool stopAtNul) {
    return stopAtNul ? nul : endMark;
}

bool needsALook(const std::uint8_t* group, std::uint8_t alsoStop) {
    return (positionsOf(endMark, group) | positionsOf(alsoStop, group)) != 0;
}

std::uint64_t bitCount(std::uint32_t positions) {
    return static_cast<std::uint64_t>(std::popcount(positions));
}

#if defined(__SSE2__)
// Whether any of the four groups from `at` on holds an end mark or `alsoStop`.
bool fourNeedALook(const std::uint8_t* at, __m128i endMarks, __m128i alsoStops) {
    __m128i found = _mm_setzero_si128();
    for (std::size_t k = 0; k < 4; ++k) {
        const __m128i group = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + k * groupSize));
        found = _mm_or_si128(
            found, _mm_or_si128(_mm_cmpeq_epi8(group, endMarks), _mm_cmpeq_epi8(group, alsoStops)));
    }
    return _mm_movemask_epi8(found) != 0;
}
#endif

// The end of the groups from `from` on that need no closer look: with SSE2
// four groups at a time while none of them needs one, since most text has
// no byte to stop at, and then one at a time.
std::size_t plainGroupsEnd(std::span<const std::uint8_t> text, std::size_t from,
                           std::uint8_t alsoStop) {
#if defined(__SSE2__)
    const __m128i endMarks = _mm_set1_epi8(static_cast<char>(endMark));
    const __m128i alsoStops = _mm_set1_epi8(static_cast<char>(alsoStop));
    while (from + 4 * groupSize <= text.size() &&
           !fourNeedALook(&text[from], endMarks, alsoStops)) {
        from += 4 * groupSize;
    }
#endif
    while (from + groupSize <= text.size() && !needsALook(&text[from], alsoStop)) {
        from += groupSize;
    }
    return from;
}

// Portable: the positions of each byte as bits, counted.
std::size_t countGroupsByBits(std::span<const std::uint8_t> text, bool stopAtNul,
                              GroupCounts& counts) {
    const std::uint8_t alsoStop = secondStop(stopAtNul);
    std::size_t done = 0;
    for (; done + groupSize <= text.size() && !needsALook(&text[done], alsoStop);
         done += groupSize) {
        const std::uint8_t* group = &text[done];
        const std::uint32_t crs = positionsOf(carriageReturn, group);
        const std::uint32_t lfs = positionsOf(lineFeed, group);
        counts.carriageReturns += bitCount(crs);
        counts.lineFeeds += bitCount(lfs);
        counts.crLfs += bitCount(crLfPositions(crs, lfs, counts.afterCarriageReturn));
        counts.tabs += bitCount(positionsOf(tab, group));
        counts.afterCarriageReturn = endsInCarriageReturn(crs);
    }
    return done;
}

#if defined(__SSE2__)

// With SSE2 each byte position keeps its own count of each kind in a byte,
// which a compare adds to (a match is -1); the counts are added up before
// they can overflow, after 255 groups. Turning positions into bits and
// counting them costs several times more without a popcount instruction,
// which SSE2 alone does not have.

constexpr std::size_t groupsPerSum = 255;

__m128i repeated(std::uint8_t value) {
    return _mm_set1_epi8(static_cast<char>(value));
}

__m128i matches(__m128i bytes, std::uint8_t value) {
    return _mm_cmpeq_epi8(bytes, repeated(value));
}

// The sum of the sixteen byte counts.
std::uint64_t total(__m128i byteCounts) {
    const __m128i halves = _mm_sad_epu8(byteCounts, _mm_setzero_si128());
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(halves)) +
           static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(halves, 8)));
}

struct ByteCounts {
    __m128i carriageReturns = _mm_setzero_si128();
    __m128i lineFeeds = _mm_setzero_si128();
    __m128i crLfs = _mm_setzero_si128();
    __m128i tabs = _mm_setzero_si128();

    void addTo(GroupCounts& counts) const {
        counts.carriageReturns += total(carriageReturns);
        counts.lineFeeds += total(lineFeeds);
        counts.crLfs += total(crLfs);
        counts.tabs += total(tabs);
    }
};

std::size_t countGroupsBySse2(std::span<const std::uint8_t> text, bool stopAtNul,
                              GroupCounts& counts) {
    const std::uint8_t alsoStop = secondStop(stopAtNul);
    // The CRs of the group before, in its last byte.
    __m128i crsBefore =
        counts.afterCarriageReturn ? _mm_slli_si128(repeated(0xFF), 15) : _mm_setzero_si128();
    std::size_t done = 0;
    bool stopped = false;
    while (!stopped && done + groupSize <= text.size()) {
        ByteCounts sums;
        const std::size_t sumEnd = std::min(text.size(), done + groupsPerSum * groupSize);
        for (; done + groupSize <= sumEnd; done += groupSize) {
            if (needsALook(&text[done], alsoStop)) {
                stopped = true;
                break;
            }
            const __m128i group = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&text[done]));
            const __m128i crs = matches(group, carriageReturn);
            const __m128i lfs = matches(group, lineFeed);
            const __m128i crBeforeEach =
                _mm_or_si128(_mm_slli_si128(crs, 1), _mm_srli_si128(crsBefore, 15));
            sums.carriageReturns = _mm_sub_epi8(sums.carriageReturns, crs);
            sums.lineFeeds = _mm_sub_epi8(sums.lineFeeds, lfs);
            sums.crLfs = _mm_sub_epi8(sums.crLfs, _mm_and_si128(lfs, crBeforeEach));
            sums.tabs = _mm_sub_epi8(sums.tabs, matches(group, tab));
            crsBefore = crs;
        }
        sums.addTo(counts);
    }
    counts.afterCarriageReturn = _mm_movemask_epi8(crsBefore) >> (groupSize - 1) != 0;
    return done;
}

#endif
}  // namespace

std::vector<GroupScanner> groupCounters() {
    std::vector<GroupScanner> counters;
#if defined(__SSE2__)
    counters.push_back(countGroupsBySse2);
#endif
    counters.push_back(countGroupsByBits);
    return counters;
}

std::size_t countGroups(std::span<const std::uint8_t> text, bool stopAtNul, GroupCounts& counts) {
#if defined(__SSE2__)
    return countGroupsBySse2(text, stopAtNul, counts);
#else
    return countGroupsByBits(text, stopAtNul, counts);
#endif
}

// Once a CR LF has turned up, only the bytes to stop at are looked for, and
// whether a CR came last matters no more.
std::size_t skimGroups(std::span<const std::uint8_t> text, bool stopAtNul, GroupCounts& counts) {
    const std::uint8_t alsoStop = secondStop(stopAtNul);
    std::size_t done = 0;
    for (;
         counts.crLfs == 0 && done + groupSize <= text.size() && !needsALook(&text[done], alsoStop);
         done += groupSize) {
        const std::uint32_t crs = positionsOf(carriageReturn, &text[done]);
        const std::uint32_t lfs = positionsOf(lineFeed, &text[done]);
        counts.crLfs = crLfPositions(crs, lfs, counts.afterCarriageReturn) != 0 ? 1 : 0;
        counts.afterCarriageReturn = endsInCarriageReturn(crs);
    }
    return plainGroupsEnd(text, done, alsoStop);
}

void TextScanner::add(std::span<const std::uint8_t> block) {
    if (firstEndMark_) {
        findNul(block, size_);
    } else {
        addText(block);
    }
    size_ += block.size();
}

// A group looked at closely costs up to 16 steps, and only the first NUL,
// the end mark and a block's last bytes make one.
void TextScanner::addText(std::span<const std::uint8_t> text) {
    std::size_t at = 0;
    while (at < text.size()) {
        at += groups_(text.subspan(at), !firstNul_, counts_);
        const std::size_t groupEnd = std::min(text.size(), at + groupSize);
        for (; at < groupEnd; ++at) {
            addTextByte(text[at], size_ + at);
            if (firstEndMark_) {
                findNul(text.subspan(at + 1), size_ + at + 1);
                return;
            }
        }
    }
}

void TextScanner::addTextByte(std::uint8_t byte, std::uint64_t offset) {
    switch (byte) {
        case carriageReturn:
            ++counts_.carriageReturns;
            break;
        case lineFeed:
            ++counts_.lineFeeds;
            counts_.crLfs += counts_.afterCarriageReturn ? 1 : 0;
            break;
        case tab:
            ++counts_.tabs;
            break;
        case nul:
            firstNul_ = firstNul_.value_or(offset);
            break;
        case endMark:
            firstEndMark_ = offset;
            break;
        default:
            break;
    }
    counts_.afterCarriageReturn = byte == carriageReturn;
}

void TextScanner::findNul(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
    if (firstNul_ || bytes.empty()) {
        return;
    }
    const void* found = std::memchr(bytes.data(), nul, bytes.size());
    if (found != nullptr) {
        firstNul_ = offset + static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(found) -
                                                        bytes.data());
    }
}

}  // namespace retrotext::scan
