/*
 * Runs a list of filters as one, by two paths over the same state. Single bytes and trailers go
 * through feed(), which gathers each filter's output in a vector for the next. Blocks go through
 * convertBlock(), which hands on spans that point into the input, a room kept for each filter or
 * the caller's out. Both paths read and set stopped_, so a stop found in one holds in the other
 * until start() clears it. finish() comes after the last input.
 */
#include "filters/filter_chain.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>

namespace retrotext {

// filters_ is declared first in the class, so it already holds the moved list when the other two
// take their sizes from it.
FilterChain::FilterChain(std::vector<std::unique_ptr<TextFilter>> filters)
    : filters_(std::move(filters)), stopped_(filters_.size()), rooms_(filters_.size()) {
    for (const std::unique_ptr<TextFilter>& filter : filters_) {
        // Two filters of growth 2 in a row make 4, as each byte the first writes can double again
        // in the second.
        growth_ *= filter->growth();
    }
}

void FilterChain::start() {
    for (const std::unique_ptr<TextFilter>& filter : filters_) {
        filter->start();
    }
    stopped_.assign(filters_.size(), false);
}

namespace {

void append(std::vector<std::uint8_t>& out, const FilterStep& step) {
    const FilterStep::Bytes bytes = step.bytes();
    out.insert(out.end(), bytes.begin(), bytes.begin() + step.count);
    out.insert(out.end(), step.blanks, blank);
}

// The chain's bytes for one byte in, as one step (see the class).
FilterStep stepOf(std::span<const std::uint8_t> bytes, bool stop) {
    // Trailing blanks are counted, not packed into the word: a tab expanded to 8 blanks gives a
    // head of 0 and a blank count of 8. A blank before another byte stays in the head.
    std::size_t head = bytes.size();
    while (head > 0 && bytes[head - 1] == blank) {
        --head;
    }
    assert(head <= FilterStep::capacity && bytes.size() - head <= UINT8_MAX);
    std::uint32_t word = 0;
    for (std::size_t k = 0; k < head; ++k) {
        word |= FilterStep::placed(bytes[k], k);
    }
    return {word, static_cast<std::uint8_t>(head), stop,
            static_cast<std::uint8_t>(bytes.size() - head)};
}

}  // namespace

bool FilterChain::feed(std::size_t k, std::span<const std::uint8_t> bytes,
                       std::vector<std::uint8_t>& out) {
    for (std::size_t i = 0; i < bytes.size() && !stopped_[k]; ++i) {
        const FilterStep step = filters_[k]->step(bytes[i]);
        append(out, step);
        stopped_[k] = step.stop;
        if (step.stop) {
            return true;
        }
    }
    return false;
}

FilterStep FilterChain::step(std::uint8_t byte) {
    std::vector<std::uint8_t> passing{byte};
    bool stop = false;
    for (std::size_t k = 0; k < filters_.size(); ++k) {
        std::vector<std::uint8_t> next;
        // feed() stands left of the ||, so that later filters still get their bytes after an
        // earlier one stops.
        stop = feed(k, passing, next) || stop;
        passing = std::move(next);
    }
    return stepOf(passing, stop);
}

std::uint8_t* FilterChain::roomFor(std::size_t k, std::size_t n) {
    const std::size_t room = blockOutputRoom(n, filters_[k]->growth());
    // A room only grows, so later blocks reuse it; growing can move it, which leaves older
    // pointers into it stale.
    if (rooms_[k].size() < room) {
        rooms_[k].resize(room);
    }
    return rooms_[k].data();
}

// Each filter's block goes straight into the next, and one that a filter
// passes as it is costs no copy. The last filter writes into out, which has
// room for all that the chain's growth allows; only where it passes its
// block as it is may that block have to be copied there.
BlockResult FilterChain::convertBlock(std::span<const std::uint8_t> in, std::uint8_t* out) {
    std::span<const std::uint8_t> passing = in;
    BlockResult result{0, 0, false, true};
    for (std::size_t k = 0; k < filters_.size(); ++k) {
        if (stopped_[k]) {
            // The filters after this one go on with an empty block.
            passing = {};
            continue;
        }
        const bool last = k + 1 == filters_.size();
        std::uint8_t* room = last ? out : roomFor(k, passing.size());
        const BlockResult block = filters_[k]->passOrConvert(passing, room);
        if (k == 0) {
            result.consumed = block.consumed;
        }
        if (block.stop) {
            stopped_[k] = true;
            result.stop = true;
        }
        if (block.unchanged) {
            // Bytes past `produced` are cut off here, such as those from an end mark onwards.
            passing = passing.first(block.produced);
        } else {
            passing = {room, block.produced};
            result.unchanged = false;
        }
    }
    // Where no filter changed anything, the bytes stay in `in` and `unchanged` says so. The copy
    // is for a result that still lies in an earlier filter's room.
    if (!result.unchanged && !passing.empty() && passing.data() != out) {
        std::memcpy(out, passing.data(), passing.size());
    }
    result.produced = passing.size();
    return result;
}

FilterTrailer FilterChain::finish() {
    std::vector<std::uint8_t> passing;
    for (std::size_t k = 0; k < filters_.size(); ++k) {
        std::vector<std::uint8_t> next;
        // For a stopped filter this adds nothing, but its own trailer is still asked for below.
        feed(k, passing, next);
        const FilterTrailer own = filters_[k]->finish();
        next.insert(next.end(), own.bytes.begin(),
                    own.bytes.begin() + static_cast<std::ptrdiff_t>(own.count));
        passing = std::move(next);
    }
    assert(passing.size() <= FilterTrailer::capacity);
    FilterTrailer trailer;
    std::copy(passing.begin(), passing.end(), trailer.bytes.begin());
    trailer.count = passing.size();
    return trailer;
}

// A filter that fails stops the chain, so that only one can.
std::optional<FilterFailure> FilterChain::failure() const {
    for (const std::unique_ptr<TextFilter>& filter : filters_) {
        if (std::optional<FilterFailure> failed = filter->failure()) {
            return failed;
        }
    }
    return std::nullopt;
}

FilterNotes FilterChain::notes() const {
    FilterNotes all;
    for (const std::unique_ptr<TextFilter>& filter : filters_) {
        const FilterNotes own = filter->notes();
        all.substitutions += own.substitutions;
        all.byteOrderMarkDropped = all.byteOrderMarkDropped || own.byteOrderMarkDropped;
    }
    return all;
}

}  // namespace retrotext
