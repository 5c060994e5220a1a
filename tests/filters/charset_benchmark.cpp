// How fast the character-set filters go, beside a plain copy of as many
// bytes as each writes: a program to run by hand (never a test: the machine
// may be shared),
//   charset_benchmark [MiB]
// over CP437 text with box drawing made from a fixed seed, in blocks as the
// programs read them.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "filters/filter_kind.h"
#include "support/benchmark_passes.h"

namespace retrotext {
namespace {

constexpr std::size_t blockSize = 256 * 1024;

using Bytes = std::vector<std::uint8_t>;

// Boxes of 78 columns: a frame line of double bars now and then, and lines
// of words between two bars, some with an accented letter or a single-line
// divider, ending in CR LF.
Bytes boxDrawingText(std::size_t size) {
    std::mt19937 random(42);
    std::uniform_int_distribution<int> pick(0, 99);
    Bytes text;
    text.reserve(size + 160);
    const auto frame = [&](std::uint8_t left, std::uint8_t right) {
        text.push_back(left);
        text.insert(text.end(), 76, 0xCD);  // ═
        text.push_back(right);
    };
    while (text.size() < size) {
        if (pick(random) < 10) {
            frame(0xC9, 0xBB);  // ╔ ╗
        } else {
            text.push_back(0xBA);  // ║
            for (int column = 0; column < 76; ++column) {
                const int p = pick(random);
                text.push_back(p < 15   ? blank
                               : p < 17 ? std::uint8_t{0x82}  // é
                               : p < 18 ? std::uint8_t{0xB3}  // │
                                        : static_cast<std::uint8_t>('a' + p % 26));
            }
            text.push_back(0xBA);
        }
        text.push_back(carriageReturn);
        text.push_back(lineFeed);
    }
    text.resize(size);
    return text;
}

// The filter over the input in blocks, each written to one room, and the
// whole output kept for the next.
Bytes filtered(FilterKind kind, const Bytes& input, double& seconds) {
    const std::unique_ptr<TextFilter> filter = makeFilter(kind, {.charset = Charset::cp437});
    Bytes room(blockOutputRoom(blockSize, filter->growth()));
    Bytes output;
    seconds = testing::bestOfFive(testing::clockSeconds, [&] {
        filter->start();
        std::uint64_t produced = 0;
        testing::forEachBlock(input, blockSize, [&](std::span<const std::uint8_t> block) {
            produced += filter->passOrConvert(block, room.data()).produced;
        });
        return produced;
    });
    filter->start();
    testing::forEachBlock(input, blockSize, [&](std::span<const std::uint8_t> block) {
        const BlockResult result = filter->passOrConvert(block, room.data());
        const std::uint8_t* from = result.unchanged ? block.data() : room.data();
        output.insert(output.end(), from, from + result.produced);
    });
    return output;
}

// A plain copy of the output, in blocks into one room as the filter writes.
double copySeconds(const Bytes& output) {
    Bytes room(blockSize);
    return testing::bestOfFive(testing::clockSeconds, [&] {
        std::uint64_t copied = 0;
        testing::forEachBlock(output, blockSize, [&](std::span<const std::uint8_t> block) {
            std::memcpy(room.data(), block.data(), block.size());
            copied += room[block.size() / 2];
        });
        return copied;
    });
}

void report(const char* what, std::size_t inputSize, const Bytes& output, double seconds) {
    const std::size_t outputSize = output.size();
    const double copy = copySeconds(output);
    std::printf("%-22s %8.0f MB/s in, %8.0f MB/s out; %.2fx a copy of its output\n", what,
                static_cast<double>(inputSize) / seconds / 1e6,
                static_cast<double>(outputSize) / seconds / 1e6, seconds / copy);
}

}  // namespace
}  // namespace retrotext

int main(int argc, char** argv) {
    using namespace retrotext;
    const std::size_t mebibytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
    const Bytes cp437 = boxDrawingText(mebibytes << 20);
    std::printf("%zu MiB of CP437 text with box drawing in blocks of %zu KiB, the best of 5 runs\n",
                mebibytes, blockSize >> 10);
    double decodeSeconds = 0;
    const Bytes utf8 = filtered(FilterKind::charsetDecode, cp437, decodeSeconds);
    report("cp437 to UTF-8", cp437.size(), utf8, decodeSeconds);
    double encodeSeconds = 0;
    const Bytes back = filtered(FilterKind::charsetEncode, utf8, encodeSeconds);
    report("UTF-8 to cp437", utf8.size(), back, encodeSeconds);
    if (back != cp437) {
        std::printf("the text did not come back as it was\n");
        return 1;
    }
    return 0;
}
