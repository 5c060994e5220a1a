// How fast the UTF-8 check goes, alone and within the survey that --check
// runs, beside a survey without it: a program to run by hand (never a test: the machine may be
// shared),
//   utf8_check_benchmark [MiB]
// over mostly-ASCII UTF-8 text made from a fixed seed, in blocks as the
// programs read them.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bytes/text_bytes.h"
#include "formats/text_survey.h"
#include "formats/utf8_check.h"
#include "support/benchmark_passes.h"

namespace retrotext {
namespace {

constexpr std::size_t blockSize = 256 * 1024;

using Block = std::span<const std::uint8_t>;

// Lines of 0 to 79 characters ending in LF: letters and blanks, and one
// character in `oneIn` (none for 0) from beyond ASCII, in two, three or four
// bytes.
std::vector<std::uint8_t> mostlyAsciiText(std::size_t size, int oneIn) {
    static const std::string others[] = {"\xC3\xA9", "\xC3\xBC", "\xE2\x82\xAC",
                                         "\xF0\x9F\x98\x80"};
    std::mt19937 random(42);
    std::uniform_int_distribution<int> lineLength(0, 79);
    std::uniform_int_distribution<int> pick(oneIn == 0 ? 1 : 0, std::max(oneIn, 40) - 1);
    std::vector<std::uint8_t> text;
    text.reserve(size + 400);
    while (text.size() < size) {
        for (int n = lineLength(random); n > 0; --n) {
            const int p = pick(random);
            if (p == 0) {
                const std::string& other = others[static_cast<std::size_t>(n) % 4];
                text.insert(text.end(), other.begin(), other.end());
            } else {
                text.push_back(p < 7 ? blank : static_cast<std::uint8_t>('a' + p % 26));
            }
        }
        text.push_back(lineFeed);
    }
    // Cut after a whole line, so that the text stays valid.
    text.resize(size);
    while (!text.empty() && text.back() != lineFeed) {
        text.pop_back();
    }
    return text;
}

// The best of five passes over the text, in MB/s of processor time, which
// a busy machine changes less than the time on the clock.
template <typename Pass>
void report(const char* what, const std::vector<std::uint8_t>& text, Pass pass) {
    const double best = testing::bestOfFive(testing::processorSeconds, pass);
    std::printf("%-28s %8.0f MB/s\n", what, static_cast<double>(text.size()) / best / 1e6);
}

void reportOver(const std::vector<std::uint8_t>& text, std::size_t mebibytes) {
    Utf8Check whole;
    whole.add(text);
    std::printf(
        "%zu MiB of UTF-8 text, %.2f%% of its bytes above 7Fh, %s, in blocks of %zu KiB, "
        "the best of 5 runs\n",
        mebibytes,
        100.0 * static_cast<double>(whole.bytesAbove7F()) / static_cast<double>(text.size()),
        whole.valid() ? "valid" : "invalid", blockSize >> 10);
    report("Utf8Check", text, [&] {
        Utf8Check check;
        testing::forEachBlock(text, blockSize, [&](Block b) { check.add(b); });
        return check.bytesAbove7F();
    });
    report("TextSurvey of the whole file", text, [&] {
        TextSurvey survey(SurveyReach::wholeFile);  // as a conversion's, without its characters
        testing::forEachBlock(text, blockSize, [&](Block b) { survey.add(b); });
        return survey.tabs();
    });
    report("TextSurvey of the text", text, [&] {
        TextSurvey survey;  // as --check's, with its characters
        testing::forEachBlock(text, blockSize, [&](Block b) { survey.add(b); });
        return survey.characters()->bytesAbove7F();
    });
}

}  // namespace
}  // namespace retrotext

int main(int argc, char** argv) {
    using namespace retrotext;
    const std::size_t mebibytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
    for (int oneIn : {40, 0}) {
        reportOver(mostlyAsciiText(mebibytes << 20, oneIn), mebibytes);
    }
    return 0;
}
