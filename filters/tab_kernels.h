#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The fast core of RECPAD, over whole groups of 16 bytes.
namespace retrotext::kernels {

// Copies the groups from the start of `in` that hold no end mark, up to the
// first that holds one or the last whole group, with every tab made a blank;
// returns how many bytes that is. out has room for in.size() bytes.
std::size_t blankTabsBeforeEndMark(std::span<const std::uint8_t> in, std::uint8_t* out);

// Every kernel that this processor can run, the fastest first (the one the above
// uses) and the portable one last, so that tests can hold each of them to the
// definition.
using BlankKernel = std::size_t (*)(std::span<const std::uint8_t> in, std::uint8_t* out);
std::vector<BlankKernel> blankKernels();

}  // namespace retrotext::kernels
