#pragma once

#include "filters/text_filter.h"

namespace retrotext {

// ZTRIM: MSX Turbo Pascal text to DOS. The text ends at its first end mark,
// which is dropped with everything after it.
class EndMarkCutFilter final : public TextFilter {
public:
    FilterStep step(std::uint8_t byte) override {
        return byte == endMark ? FilterStep::stopHere() : FilterStep::of(byte);
    }
    std::size_t growth() const override { return 1; }
    BlockResult convertBlock(std::span<const std::uint8_t> in, std::uint8_t* out) override;
};

}  // namespace retrotext
