#pragma once

#include <charconv>
#include <optional>
#include <string_view>

namespace retrotext {

// A whole number as a command line gives it: decimal digits alone, no sign,
// no blanks, nothing after them (which std::from_chars alone would let
// follow); none where the text is no such number or the number is too big.
inline std::optional<unsigned> parseDigits(std::string_view text) {
    unsigned number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return number;
}

}  // namespace retrotext
