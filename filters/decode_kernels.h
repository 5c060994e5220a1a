#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "filters/line_end_kernels.h"
#include "filters/text_filter.h"

// The fast core of decoding a character set whose bytes below 80h are ASCII
// and whose every byte 80h-FFh has a character of two or three bytes of
// UTF-8, as the IBM PC code pages have. Each kernel takes as many groups of
// 32 bytes from the start of `in` as it can and leaves the rest, always
// fewer than 32 bytes, to the filter's own way.
namespace retrotext::kernels {

// The UTF-8 of bytes 80h-FFh laid out for lookups of 16 entries at a time.
struct HighByteUtf8 {
    // planes[p][k][j]: byte p of the UTF-8 of byte 80h + 16k + j, XOR that
    // of byte 80h + 16(k - 1) + j where k > 0, so that the lookups of
    // sub-tables 0 to the byte's high nibble add up to it; twice over, once
    // for each 16-byte lane.
    using SubTable = std::array<std::uint8_t, 32>;
    using Plane = std::array<SubTable, 8>;
    std::array<Plane, 3> planes{};
};

// None unless each of the 128 bytes has two or three bytes of UTF-8.
std::optional<HighByteUtf8> highByteUtf8Of(std::span<const FilterStep, 128> utf8OfHighByte);

// Every byte decoded, ASCII as itself. out has room for 3 * in.size() + 16.
Progress decodeEveryByte(std::span<const std::uint8_t> in, const HighByteUtf8& table,
                         std::uint8_t* out);

// Every kernel that this processor can run, the fastest first (the one the
// above uses), so that tests can hold each to the byte-by-byte decoding;
// none where it can run none, and the filter's own way does it all.
using DecodeKernel = Progress (*)(std::span<const std::uint8_t> in, const HighByteUtf8& table,
                                  std::uint8_t* out);
std::vector<DecodeKernel> decodeKernels();

}  // namespace retrotext::kernels
