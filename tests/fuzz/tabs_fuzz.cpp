#include "filters/tab_expand_filter.h"
#include "fuzz/filter_fuzz.h"

// The first byte chooses the width of the tab stops, and whether the tabs go
// to cpm after their expansion, which chains the filters that grow the most.
// Expanded alone, the output is the text with its tabs expanded by columns;
// going to cpm, it holds no tab, in whole records.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using retrotext::FilterKind;
    if (size < 1) {
        return 0;
    }
    const unsigned width = 1u + data[0] % retrotext::TabExpandFilter::maxWidth;
    const bool toCpm = data[0] >= 128;
    const retrotext::testing::FilterUnderTest filter{
        "",
        toCpm ? std::vector{FilterKind::tabExpand, FilterKind::lfWiden,
                            FilterKind::cpmRecordKeepingTabs}
              : std::vector{FilterKind::tabExpand},
        width};
    return retrotext::fuzzing::checkFilter(
        filter, data + 1, size - 1, [&](const std::string& out, const std::string& text) {
            if (toCpm) {
                return out.size() % 128 == 0 && out.find('\t') == std::string::npos;
            }
            return out == retrotext::testing::expandTabsByColumns(text, width);
        });
}
