#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace retrotext {

// How many of a file's first bytes its signature may lie in: a FAT boot
// sector ends in 55h AAh at 510.
inline constexpr std::size_t signatureSpan = 512;

// The kind of binary file that `head`, a file's first signatureSpan bytes
// (all of a shorter file), begins like, in a few words: "PNG image", "zlib
// data", "UTF-16 text, little-endian". None where it begins like no kind
// known: it may still be binary by what it holds. A signature that a text
// could begin with as well ("MZ", "AB", "x^") counts only with what follows
// it in its layout, so that no text is taken for binary by its first word.
std::optional<std::string_view> binarySignature(std::span<const std::uint8_t> head);

}  // namespace retrotext
