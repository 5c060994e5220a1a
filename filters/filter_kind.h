#pragma once

#include <memory>
#include <optional>
#include <span>

#include "filters/charset.h"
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
    charsetDecode,         // the bytes of `charset` to UTF-8
    charsetEncode,         // UTF-8 to the bytes of `charset`
    crToLf,                // CR to LF (Mac text to Unix)
    lfToCr,                // LF to CR, one after a CR dropped (DOS or Unix text to Mac)
    crWiden,               // a bare CR to CR LF (Mac text to DOS)
};

// What the filters that have settings read.
struct FilterSettings {
    unsigned tabWidth = 8;  // tabExpand's: from 1 to TabExpandFilter::maxWidth
    // The charset filters': a set with a table (not none, not wordStar), and
    // what they write for what the other side has no counterpart for, where
    // they do not stop; an encoder's substitute is one the set has a byte for.
    Charset charset = Charset::none;
    std::optional<char32_t> substitute = std::nullopt;
};

// A fresh filter of that kind, in its start state: each use gets one of its
// own, so that conversions running at once share nothing.
std::unique_ptr<TextFilter> makeFilter(FilterKind kind, const FilterSettings& settings = {});
// The same for filters one after another, as one (a FilterChain where there
// are several).
std::unique_ptr<TextFilter> makeFilter(std::span<const FilterKind> kinds,
                                       const FilterSettings& settings = {});

}  // namespace retrotext
