// How fast a file is surveyed, and what detection adds to a conversion: a
// program to run by hand (never a test: the machine may be shared),
//   survey_benchmark [MiB]
// over DOS text made from a fixed seed, and a WordStar document, in blocks as
// the programs read them.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "filters/filter_kind.h"
#include "formats/text_conversion.h"
#include "formats/text_scanner.h"
#include "formats/text_survey.h"
#include "support/benchmark_passes.h"

namespace retrotext {
namespace {

constexpr std::size_t blockSize = 256 * 1024;

using Block = std::span<const std::uint8_t>;

// Lines of 0 to 79 letters, blanks and now and then a tab, ending in CR LF.
std::vector<std::uint8_t> dosText(std::size_t size) {
    std::mt19937 random(42);
    std::uniform_int_distribution<int> lineLength(0, 79);
    std::uniform_int_distribution<int> pick(0, 31);
    std::vector<std::uint8_t> text;
    text.reserve(size + 82);
    while (text.size() < size) {
        for (int n = lineLength(random); n > 0; --n) {
            const int p = pick(random);
            text.push_back(p == 0 ? tab : p < 6 ? blank : static_cast<std::uint8_t>('a' + p));
        }
        text.push_back(carriageReturn);
        text.push_back(lineFeed);
    }
    text.resize(size);
    return text;
}

// A WordStar document: paragraphs of lines that end in a soft line end,
// bit 7 on each word's last letter, a bold word in each line.
std::vector<std::uint8_t> wordStarText(std::size_t size) {
    const std::string line =
        "Th\xE5 \x02quic\xEB\x02 brow\xEE fo\xF8 jump\xF3 ove\xF2 th\xE5 lazy do\xE7\x8D\n";
    std::vector<std::uint8_t> text;
    text.reserve(size + line.size());
    while (text.size() < size) {
        text.insert(text.end(), line.begin(), line.end());
    }
    text.resize(size);
    return text;
}

// The best of five passes over the text, in GB/s.
template <typename Pass>
void report(const std::string& what, const std::vector<std::uint8_t>& text, Pass pass) {
    const double best = testing::bestOfFive(testing::clockSeconds, pass);
    std::printf("%-44s %6.2f GB/s\n", what.c_str(), static_cast<double>(text.size()) / best / 1e9);
}

void reportScans(const std::vector<std::uint8_t>& text) {
    report("memchr for NUL and for the end mark", text, [&] {
        std::uint64_t found = 0;
        testing::forEachBlock(text, blockSize, [&](Block b) {
            found += std::memchr(b.data(), 0, b.size()) != nullptr;
            found += std::memchr(b.data(), endMark, b.size()) != nullptr;
        });
        return found;
    });
    const std::vector<scan::GroupScanner> counters = scan::groupCounters();
    for (std::size_t k = 0; k < counters.size(); ++k) {
        report(k + 1 == counters.size() ? "portable group counter" : "SSE2 group counter", text,
               [&] {
                   scan::GroupCounts counts;
                   testing::forEachBlock(text, blockSize,
                                         [&](Block b) { counters[k](b, scan::Stops{}, counts); });
                   return counts.crLfs;
               });
    }
    report("TextSurvey", text, [&] {
        TextSurvey survey;
        testing::forEachBlock(text, blockSize, [&](Block b) { survey.add(b); });
        return survey.tabs();
    });
    report("FormatDetector", text, [&] {
        FormatDetector detector;
        testing::forEachBlock(text, blockSize, [&](Block b) { detector.add(b); });
        return detector.evidence().size;
    });
    // Text with no CR LF, which detection skims all of for one.
    std::vector<std::uint8_t> unixText = text;
    std::erase(unixText, carriageReturn);
    report("FormatDetector on the text without its CRs", unixText, [&] {
        FormatDetector detector;
        testing::forEachBlock(unixText, blockSize, [&](Block b) { detector.add(b); });
        return detector.evidence().size;
    });
}

// The filters alone, with a survey beside them, and as a TextConversion.
void reportConversion(const std::vector<std::uint8_t>& text, TextFormat target) {
    const std::string to = " to " + std::string(formatName(target));
    std::vector<std::uint8_t> out(blockOutputRoom(blockSize, 2));
    const auto filtered = [&](auto alsoEachBlock) {
        const std::unique_ptr<TextFilter> filter = makeFilter(filtersWhileDetecting(target));
        filter->start();
        std::uint64_t produced = 0;
        testing::forEachBlock(text, blockSize, [&](Block b) {
            produced += filter->convertBlock(b, out.data()).produced;
            alsoEachBlock(b);
        });
        return produced;
    };
    report("filters" + to, text, [&] { return filtered([](Block) {}); });
    report("filters and TextSurvey" + to, text, [&] {
        TextSurvey survey(SurveyReach::wholeFile);  // as a conversion's, without characters
        return filtered([&](Block b) { survey.add(b); }) + survey.tabs();
    });
    report("TextConversion detecting" + to, text, [&] {
        TextConversion conversion({.target = target});
        std::uint64_t produced = 0;
        testing::forEachBlock(text, blockSize, [&](Block b) {
            produced += conversion.convertBlock(b, out.data()).produced;
        });
        return produced;
    });
}

}  // namespace
}  // namespace retrotext

int main(int argc, char** argv) {
    using namespace retrotext;
    const std::size_t mebibytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
    const std::vector<std::uint8_t> text = dosText(mebibytes << 20);
    std::printf("%zu MiB of DOS text in blocks of %zu KiB, the best of 5 runs\n", mebibytes,
                blockSize >> 10);
    reportScans(text);
    const std::vector<std::uint8_t> document = wordStarText(text.size());
    report("TextSurvey of a WordStar document", document, [&] {
        TextSurvey survey;
        testing::forEachBlock(document, blockSize, [&](Block b) { survey.add(b); });
        return survey.evidence().wordStar.softLineEnds;
    });
    report("FormatDetector of a WordStar document", document, [&] {
        FormatDetector detector;
        testing::forEachBlock(document, blockSize, [&](Block b) { detector.add(b); });
        return detector.evidence().size;
    });
    for (TextFormat target : {TextFormat::unixText, TextFormat::dosText, TextFormat::cpmText}) {
        reportConversion(text, target);
    }
    return 0;
}
