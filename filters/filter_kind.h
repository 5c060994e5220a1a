#pragma once

#include <memory>
#include <span>

#include "filters/text_filter.h"

namespace retrotext {

// The filters there are, by what they do.
enum class FilterKind {
    cpmRecord,             // DOS text to CP/M records (RECPAD)
    cpmRecordKeepingTabs,  // the same, its tabs kept
    lfWiden,               // LF to CR LF (CRADD)
    endMarkCut,            // cut at the first end mark (ZTRIM)
    crStrip,               // every CR dropped (CRSTRIP)
    tabExpand,             // tabs to blanks up to tab stops `tabWidth` apart
    wordStarDecode,        // a WordStar document's marks dropped, its bit 7 cleared
};

// A fresh filter of that kind, in its start state: each use gets one of its
// own, so that conversions running at once share nothing. Only tabExpand
// reads tabWidth, from 1 to TabExpandFilter::maxWidth.
std::unique_ptr<TextFilter> makeFilter(FilterKind kind, unsigned tabWidth = 8);
// The same for filters one after another, as one (a FilterChain where there
// are several).
std::unique_ptr<TextFilter> makeFilter(std::span<const FilterKind> kinds, unsigned tabWidth = 8);

}  // namespace retrotext
