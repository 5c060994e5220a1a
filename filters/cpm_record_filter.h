#pragma once

#include "filters/text_filter.h"

namespace retrotext {

// RECPAD: DOS text to the CP/M Turbo Pascal 3 text format. The text ends at its
// first end mark, each tab becomes one blank (unless the tabs are kept), and
// the text is followed by an end mark and as many more as fill the last
// 128-byte record.
class CpmRecordFilter final : public TextFilter {
public:
    static constexpr int recordSize = 128;

    explicit CpmRecordFilter(bool blankTabs = true) : blankTabs_(blankTabs) {}

    void start() override { count_ = 0; }
    FilterStep step(std::uint8_t byte) override;
    std::size_t growth() const override { return 1; }
    BlockResult convertBlock(std::span<const std::uint8_t> in, std::uint8_t* out) override;
    FilterTrailer finish() override;

private:
    BlockResult keepBeforeEndMark(std::span<const std::uint8_t> in);

    bool blankTabs_;
    int count_ = 0;  // text bytes written, modulo recordSize
};

}  // namespace retrotext
