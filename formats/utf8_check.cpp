#include "formats/utf8_check.h"

#include <array>
#include <bit>

#include "bytes/text_bytes.h"

namespace retrotext {
namespace {

using fastpath::groupSize;
using Unfinished = Utf8Check::Unfinished;

constexpr std::array<std::uint8_t, 3> byteOrderMark{0xEF, 0xBB, 0xBF};

// What a byte that begins a character asks of the rest: how many bytes, and
// the range of the first of them, which rules out the overlong forms (E0h,
// F0h), the surrogates (EDh) and what lies above U+10FFFF (F4h). The ones
// after it are all 80h to BFh. A byte that asks for none begins no character
// of more than one byte.
struct Lead {
    std::uint8_t needed;
    std::uint8_t low;
    std::uint8_t high;
};

constexpr std::array<Lead, 256> leadOf = [] {
    std::array<Lead, 256> table{};
    for (std::size_t byte = 0xC2; byte <= 0xF4; ++byte) {
        const std::uint8_t needed = byte <= 0xDF ? 1 : byte <= 0xEF ? 2 : 3;
        table[byte] = {needed, 0x80, 0xBF};
    }
    table[0xE0].low = 0xA0;
    table[0xED].high = 0x9F;
    table[0xF0].low = 0x90;
    table[0xF4].high = 0x8F;
    return table;
}();

// One byte on from `unfinished`; the offset of the first byte of the
// sequence that it makes no character of, if it does.
std::optional<std::uint64_t> checkByte(std::uint8_t byte, std::uint64_t offset,
                                       Unfinished& unfinished) {
    if (unfinished.needed > 0) {
        if (byte < unfinished.low || byte > unfinished.high) {
            return unfinished.start;
        }
        unfinished = {unfinished.start, static_cast<std::uint8_t>(unfinished.needed - 1), 0x80,
                      0xBF};
        return std::nullopt;
    }
    if (byte <= 0x7F) {
        return std::nullopt;
    }
    const Lead lead = leadOf[byte];
    if (lead.needed == 0) {
        return offset;
    }
    unfinished = {offset, lead.needed, lead.low, lead.high};
    return std::nullopt;
}

// A byte at a time, stepping over the ASCII bytes between characters.
std::optional<std::uint64_t> checkGroup(const std::uint8_t* group, std::uint32_t above7F,
                                        std::uint64_t offset, Unfinished& unfinished) {
    for (std::size_t k = 0; k < groupSize; ++k) {
        if (unfinished.needed == 0) {
            const std::uint32_t ahead = above7F >> k;
            if (ahead == 0) {
                return std::nullopt;
            }
            k += static_cast<std::size_t>(std::countr_zero(ahead));
        }
        if (const std::optional<std::uint64_t> invalid =
                checkByte(group[k], offset + k, unfinished)) {
            return invalid;
        }
    }
    return std::nullopt;
}

#if defined(__SSE2__)

// What a group's bytes are in UTF-8, as 0xFF where they are so, then bit k
// for byte k. SSE2 compares only signed bytes, and 80h to FFh are -128 to -1
// so.
struct GroupKinds {
    std::uint32_t leads;  // C0h up
    // The continuation bytes (80h to BFh) where no lead byte of the group
    // asks for one, and where one asks for one the bytes that are none.
    std::uint32_t unasked;
    // Bytes that no valid UTF-8 holds where they stand: C0h, C1h and F5h
    // up, and the byte after E0h, EDh, F0h or F4h out of its range.
    std::uint32_t misplaced;
};

__m128i below(__m128i bytes, int limit) {
    return _mm_cmplt_epi8(bytes, _mm_set1_epi8(static_cast<char>(limit - 256)));
}

__m128i above(__m128i bytes, int limit) {
    return _mm_cmpgt_epi8(bytes, _mm_set1_epi8(static_cast<char>(limit - 256)));
}

__m128i after(__m128i bytes, int lead) {
    return _mm_slli_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(lead - 256))), 1);
}

GroupKinds kindsOf(const std::uint8_t* group) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(group));
    const __m128i above7F = _mm_cmplt_epi8(bytes, _mm_setzero_si128());
    const __m128i continuations = below(bytes, 0xC0);
    const __m128i upTo9F = below(bytes, 0xA0);
    const __m128i upTo8F = below(bytes, 0x90);
    const __m128i leads = _mm_andnot_si128(continuations, above7F);
    const __m128i leadsOfThree = _mm_and_si128(above(bytes, 0xDF), above7F);
    const __m128i leadsOfFour = _mm_and_si128(above(bytes, 0xEF), above7F);
    const __m128i asked =
        _mm_or_si128(_mm_or_si128(_mm_slli_si128(leads, 1), _mm_slli_si128(leadsOfThree, 2)),
                     _mm_slli_si128(leadsOfFour, 3));
    const __m128i wrongLeads = _mm_or_si128(_mm_and_si128(leads, below(bytes, 0xC2)),
                                            _mm_and_si128(above(bytes, 0xF4), above7F));
    const __m128i wrongFirstContinuations = _mm_or_si128(
        _mm_or_si128(_mm_and_si128(after(bytes, 0xE0), upTo9F),
                     _mm_and_si128(after(bytes, 0xED), _mm_andnot_si128(upTo9F, continuations))),
        _mm_or_si128(_mm_and_si128(after(bytes, 0xF0), upTo8F),
                     _mm_and_si128(after(bytes, 0xF4), _mm_andnot_si128(upTo8F, continuations))));
    const auto bits = [](__m128i v) { return static_cast<std::uint32_t>(_mm_movemask_epi8(v)); };
    return {bits(leads), bits(_mm_xor_si128(asked, continuations)),
            bits(_mm_or_si128(wrongLeads, wrongFirstContinuations))};
}

#endif

// Where the group is valid UTF-8 with the character it may go on with and
// the one it may end in, by the kinds of its bytes: each continuation byte
// where a lead byte before it asks for one, and only there. Otherwise the
// group is left as it came, for a byte at a time to tell where it fails.
bool passesWhole([[maybe_unused]] const std::uint8_t* group, [[maybe_unused]] std::uint64_t offset,
                 [[maybe_unused]] Unfinished& unfinished) {
#if defined(__SSE2__)
    const GroupKinds kinds = kindsOf(group);
    const std::uint32_t continuing = (1u << unfinished.needed) - 1;
    const bool firstInRange =
        unfinished.needed == 0 || (group[0] >= unfinished.low && group[0] <= unfinished.high);
    if (kinds.unasked != continuing || kinds.misplaced != 0 || !firstInRange) {
        return false;
    }
    // Without a lead byte in it, the group's first byte is taken for its
    // last lead: one that asks for nothing, as it is none.
    const std::size_t last = 31 - static_cast<std::size_t>(std::countl_zero(kinds.leads | 1u));
    const Lead lead = leadOf[group[last]];
    const std::size_t following = groupSize - 1 - last;
    unfinished = {offset + last,
                  static_cast<std::uint8_t>(lead.needed > following ? lead.needed - following : 0),
                  following == 0 ? lead.low : std::uint8_t{0x80},
                  following == 0 ? lead.high : std::uint8_t{0xBF}};
    return true;
#else
    return false;
#endif
}

}  // namespace

// A group of 16 ASCII bytes between characters holds nothing to check, nor
// a group that holds valid characters only; one that holds an invalid byte
// goes a byte at a time to tell where. The state is kept in locals, which
// the compiler may not hold in registers as members, since the block's
// bytes could be them.
void Utf8Check::add(std::span<const std::uint8_t> block) {
    matchByteOrderMark(block);
    Unfinished unfinished = unfinished_;
    std::optional<std::uint64_t> invalid = firstInvalid_;
    std::uint64_t above7FCount = 0;
    std::size_t at = 0;
    for (; at + groupSize <= block.size(); at += groupSize) {
        const std::uint32_t above7F = fastpath::positionsAbove7F(&block[at]);
        above7FCount += fastpath::positionCount(above7F);
        if (!invalid && (above7F != 0 || unfinished.needed > 0) &&
            !passesWhole(&block[at], size_ + at, unfinished)) {
            invalid = checkGroup(&block[at], above7F, size_ + at, unfinished);
        }
    }
    for (; at < block.size(); ++at) {
        above7FCount += block[at] > 0x7F ? 1 : 0;
        if (!invalid) {
            invalid = checkByte(block[at], size_ + at, unfinished);
        }
    }
    unfinished_ = unfinished;
    firstInvalid_ = invalid;
    bytesAbove7F_ += above7FCount;
    size_ += block.size();
}

std::optional<std::uint64_t> Utf8Check::firstInvalid() const {
    if (!firstInvalid_ && unfinished_.needed > 0) {
        return unfinished_.start;
    }
    return firstInvalid_;
}

bool Utf8Check::startsWithByteOrderMark() const {
    return byteOrderMarkMatched_ == byteOrderMark.size();
}

void Utf8Check::matchByteOrderMark(std::span<const std::uint8_t> block) {
    for (std::size_t at = 0; at < block.size() && size_ + at < byteOrderMark.size(); ++at) {
        const auto position = static_cast<std::size_t>(size_ + at);  // below 3
        if (byteOrderMarkMatched_ == position && block[at] == byteOrderMark[position]) {
            ++byteOrderMarkMatched_;
        }
    }
}

}  // namespace retrotext
