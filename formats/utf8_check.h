#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace retrotext {

// What some bytes are as UTF-8, fed a block at a time in order (blocks of
// any size, empty ones too, a character split across them): how many are
// above 7Fh, whether they make valid UTF-8 and where the first that does not
// stands, and whether they begin with a byte-order mark (EF BB BF). Valid is
// strict: each character in its shortest form, no surrogates (U+D800 to
// U+DFFF), nothing above U+10FFFF.
class Utf8Check {
public:
    void add(std::span<const std::uint8_t> block);

    std::uint64_t bytesAbove7F() const { return bytesAbove7F_; }

    // Judging the bytes fed as all of the input, so that a character that
    // the last of them begin and do not end is invalid.
    bool valid() const { return !firstInvalid(); }
    // The offset of the first byte of the first sequence that is no
    // character: a byte that begins none, or the first byte of one that is
    // broken off, overlong, a surrogate or above U+10FFFF. Judging the bytes
    // fed as all of the input, as valid() does.
    std::optional<std::uint64_t> firstInvalid() const;
    // Whether the bytes fed may yet be valid: a character that the last of
    // them begin may end in the next block.
    bool validSoFar() const { return !firstInvalid_; }

    bool startsWithByteOrderMark() const;

    // The character that the bytes fed end in the middle of, if any: where
    // it began, how many bytes it still needs, and the range that the next
    // of them must lie in.
    struct Unfinished {
        std::uint64_t start = 0;
        std::uint8_t needed = 0;
        std::uint8_t low = 0;
        std::uint8_t high = 0;
    };

private:
    void matchByteOrderMark(std::span<const std::uint8_t> block);

    std::uint64_t size_ = 0;
    std::uint64_t bytesAbove7F_ = 0;
    std::optional<std::uint64_t> firstInvalid_;
    Unfinished unfinished_;
    std::uint8_t byteOrderMarkMatched_ = 0;  // of its bytes, from the first
};

}  // namespace retrotext
