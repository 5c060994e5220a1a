#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "filters/text_filter.h"

namespace retrotext {

// Filters one after another, as one filter:
// - what each writes is the next one's input, in blocks as in steps;
// - a stop anywhere stops the chain, and the filters after the one that
//   stopped still get all it wrote up to then;
// - each trailer goes through the filters after its own, before theirs.
// A filter that has stopped reads no further byte, not even of a trailer.
//
// Its growth is the product of its filters': the most that one byte can
// come to through all of them, and what a block's room is sized by. One step
// of the chain writes what one step of a filter can hold, up to
// FilterStep::capacity bytes and then blanks: no chain makes more of one
// byte but for a tab's expansion, all of it blanks, and every filter passes
// a blank as one blank. On a stop that
// a later filter makes, a block counts the whole of what the first filter
// took as consumed.
//
// Its failure is that of the filter that could not go on, in that filter's
// input (only the first's is the chain's own); its notes are its filters'
// together.
class FilterChain final : public TextFilter {
public:
    explicit FilterChain(std::vector<std::unique_ptr<TextFilter>> filters);

    void start() override;
    FilterStep step(std::uint8_t byte) override;
    std::size_t growth() const override { return growth_; }
    BlockResult convertBlock(std::span<const std::uint8_t> in, std::uint8_t* out) override;
    FilterTrailer finish() override;
    std::optional<FilterFailure> failure() const override;
    FilterNotes notes() const override;

private:
    // Each byte through filter k's step(), what it writes appended to `out`,
    // until the filter stops; whether it stopped.
    bool feed(std::size_t k, std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out);
    // The room for what filter k writes for a block of n bytes.
    std::uint8_t* roomFor(std::size_t k, std::size_t n);

    std::vector<std::unique_ptr<TextFilter>> filters_;
    std::vector<bool> stopped_;
    std::vector<std::vector<std::uint8_t>> rooms_;
    std::size_t growth_ = 1;
};

}  // namespace retrotext
