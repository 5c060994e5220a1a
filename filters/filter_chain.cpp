#include "filters/filter_chain.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>

namespace retrotext {

FilterChain::FilterChain(std::vector<std::unique_ptr<TextFilter>> filters)
    : filters_(std::move(filters)), stopped_(filters_.size()), rooms_(filters_.size()) {
    for (const std::unique_ptr<TextFilter>& filter : filters_) {
        growth_ *= filter->growth();
    }
}

void FilterChain::start() {
    for (const std::unique_ptr<TextFilter>& filter : filters_) {
        filter->start();
    }
    stopped_.assign(filters_.size(), false);
}

// Bytes between two filters of a step: two bytes in may come out as four
// from one filter, though never from the whole chain.
namespace {

struct Passing {
    std::uint8_t bytes[4];
    std::size_t count = 0;
};

}  // namespace

FilterStep FilterChain::step(std::uint8_t byte) {
    Passing passing;
    passing.bytes[passing.count++] = byte;
    bool stop = false;
    for (std::size_t k = 0; k < filters_.size(); ++k) {
        Passing next;
        for (std::size_t i = 0; i < passing.count && !stopped_[k]; ++i) {
            const FilterStep step = filters_[k]->step(passing.bytes[i]);
            assert(next.count + step.count <= sizeof next.bytes);
            next.count += step.writeTo(&next.bytes[next.count]);
            if (step.stop) {
                stopped_[k] = true;
                stop = true;
            }
        }
        passing = next;
    }
    assert(passing.count <= 2);
    FilterStep result{
        {passing.bytes[0], passing.bytes[1]}, static_cast<std::uint8_t>(passing.count), stop};
    return result;
}

std::uint8_t* FilterChain::roomFor(std::size_t k, std::size_t n) {
    const std::size_t room = blockOutputRoom(n, filters_[k]->growth());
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
            passing = passing.first(block.produced);
        } else {
            passing = {room, block.produced};
            result.unchanged = false;
        }
    }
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
        for (std::size_t i = 0; i < passing.size() && !stopped_[k]; ++i) {
            const FilterStep step = filters_[k]->step(passing[i]);
            next.insert(next.end(), step.bytes.begin(), step.bytes.begin() + step.count);
            stopped_[k] = step.stop;
        }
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

}  // namespace retrotext
