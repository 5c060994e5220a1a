#include "formats/utf8_check.h"

#include <array>
#include <bit>

#include "bytes/text_bytes.h"

namespace retrotext {
namespace {

constexpr std::array<std::uint8_t, 3> byteOrderMark{0xEF, 0xBB, 0xBF};

// What a byte that begins a character asks of the rest: how many bytes, and
// the range of the first of them, which rules out the overlong forms (E0h,
// F0h), the surrogates (EDh) and what lies above U+10FFFF (F4h). The ones
// after it are all 80h to BFh. A byte above 7Fh that needs none begins no
// character.
struct Lead {
    std::uint8_t needed;
    std::uint8_t low;
    std::uint8_t high;
};

constexpr std::array<Lead, 256> leads = [] {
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

}  // namespace

// A group of 16 ASCII bytes between characters holds nothing to check; in
// one that holds others, the ASCII bytes between characters are stepped over.
void Utf8Check::add(std::span<const std::uint8_t> block) {
    matchByteOrderMark(block);
    std::size_t at = 0;
    for (; at + fastpath::groupSize <= block.size(); at += fastpath::groupSize) {
        const std::uint32_t above7F = fastpath::positionsAbove7F(&block[at]);
        bytesAbove7F_ += static_cast<std::uint64_t>(std::popcount(above7F));
        if (!firstInvalid_ && (above7F != 0 || needed_ > 0)) {
            checkGroup(&block[at], above7F, size_ + at);
        }
    }
    for (; at < block.size(); ++at) {
        bytesAbove7F_ += block[at] > 0x7F ? 1 : 0;
        if (!firstInvalid_) {
            checkByte(block[at], size_ + at);
        }
    }
    size_ += block.size();
}

void Utf8Check::checkGroup(const std::uint8_t* group, std::uint32_t above7F, std::uint64_t offset) {
    for (std::size_t k = 0; k < fastpath::groupSize && !firstInvalid_; ++k) {
        if (needed_ == 0) {
            const std::uint32_t ahead = above7F >> k;
            if (ahead == 0) {
                return;
            }
            k += static_cast<std::size_t>(std::countr_zero(ahead));
        }
        checkByte(group[k], offset + k);
    }
}

std::optional<std::uint64_t> Utf8Check::firstInvalid() const {
    if (!firstInvalid_ && needed_ > 0) {
        return characterStart_;
    }
    return firstInvalid_;
}

bool Utf8Check::startsWithByteOrderMark() const {
    return byteOrderMarkMatched_ == byteOrderMark.size();
}

void Utf8Check::matchByteOrderMark(std::span<const std::uint8_t> block) {
    for (std::size_t at = 0; at < block.size() && size_ + at < byteOrderMark.size(); ++at) {
        const std::uint64_t position = size_ + at;
        if (byteOrderMarkMatched_ == position && block[at] == byteOrderMark[position]) {
            ++byteOrderMarkMatched_;
        }
    }
}

void Utf8Check::checkByte(std::uint8_t byte, std::uint64_t offset) {
    if (needed_ > 0) {
        if (byte < low_ || byte > high_) {
            firstInvalid_ = characterStart_;
            return;
        }
        --needed_;
        low_ = 0x80;
        high_ = 0xBF;
        return;
    }
    if (byte <= 0x7F) {
        return;
    }
    const Lead lead = leads[byte];
    if (lead.needed == 0) {
        firstInvalid_ = offset;
        return;
    }
    needed_ = lead.needed;
    low_ = lead.low;
    high_ = lead.high;
    characterStart_ = offset;
}

}  // namespace retrotext
