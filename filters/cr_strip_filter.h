#pragma once

#include "filters/text_filter.h"

namespace retrotext {

// CRSTRIP: DOS text to Unix. Every CR is dropped, wherever it stands.
class CrStripFilter final : public TextFilter {
public:
    FilterStep step(std::uint8_t byte) override {
        return byte == carriageReturn ? FilterStep::nothing() : FilterStep::of(byte);
    }
    std::size_t growth() const override { return 1; }
    BlockResult convertBlock(std::span<const std::uint8_t> in, std::uint8_t* out) override;
    // Unix text, which holds no CR.
    bool passAsItIs(std::span<const std::uint8_t> in) override;
};

}  // namespace retrotext
