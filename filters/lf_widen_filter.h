#pragma once

#include "filters/text_filter.h"

namespace retrotext {

// CRADD: Unix text to DOS. A CR goes before every LF that does not already
// follow one; nothing else changes.
class LfWidenFilter final : public TextFilter {
public:
    void start() override { previous_ = blank; }
    FilterStep step(std::uint8_t byte) override;
    std::size_t growth() const override { return 2; }
    BlockResult convertBlock(std::span<const std::uint8_t> in, std::uint8_t* out) override;
    // DOS text, whose every LF follows a CR.
    bool passAsItIs(std::span<const std::uint8_t> in) override;

private:
    // The input byte of the previous step (an inserted CR never is); a blank
    // before the first, so a leading LF gets its CR.
    std::uint8_t previous_ = blank;
};

}  // namespace retrotext
