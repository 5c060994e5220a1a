/*
 * Turns a FilterKind, or a list of them, into new filter objects that the caller owns. The list
 * form builds each filter through the single form and hands them to a FilterChain in the order
 * given. Only the tab and charset kinds read the settings; the others ignore them.
 */
#include "filters/filter_kind.h"

#include <cassert>

#include "filters/charset_filters.h"
#include "filters/cpm_record_filter.h"
#include "filters/cr_strip_filter.h"
#include "filters/end_mark_cut_filter.h"
#include "filters/filter_chain.h"
#include "filters/lf_widen_filter.h"
#include "filters/mac_line_end_filters.h"
#include "filters/tab_expand_filter.h"
#include "filters/wordstar_decode_filter.h"

namespace retrotext {

namespace {

// The charset must be one that has a table, which the assert checks in debug builds.
const CharsetTable& tableOf(Charset charset) {
    const CharsetTable* table = charsetTable(charset);
    assert(table != nullptr);
    return *table;
}

}  // namespace

std::unique_ptr<TextFilter> makeFilter(FilterKind kind, const FilterSettings& settings) {
    switch (kind) {
        case FilterKind::cpmRecord:
            return std::make_unique<CpmRecordFilter>();
        case FilterKind::cpmRecordKeepingTabs:
            return std::make_unique<CpmRecordFilter>(false);
        case FilterKind::lfWiden:
            return std::make_unique<LfWidenFilter>();
        case FilterKind::endMarkCut:
            return std::make_unique<EndMarkCutFilter>();
        case FilterKind::crStrip:
            return std::make_unique<CrStripFilter>();
        case FilterKind::tabExpand:
            return std::make_unique<TabExpandFilter>(settings.tabWidth);
        case FilterKind::charsetDecode:
            return std::make_unique<CharsetDecodeFilter>(tableOf(settings.charset),
                                                         settings.substitute);
        case FilterKind::charsetEncode:
            return std::make_unique<CharsetEncodeFilter>(tableOf(settings.charset),
                                                         settings.substitute);
        case FilterKind::wordStarDecode:
            return std::make_unique<WordStarDecodeFilter>();
        case FilterKind::crToLf:
            return std::make_unique<CrToLfFilter>();
        case FilterKind::lfToCr:
            return std::make_unique<LfToCrFilter>();
        case FilterKind::crWiden:
            return std::make_unique<CrWidenFilter>();
    }
    // Reached only by a value that is none of the enumerators. With no default case above, a
    // compiler can warn of a kind left out.
    return nullptr;
}

std::unique_ptr<TextFilter> makeFilter(std::span<const FilterKind> kinds,
                                       const FilterSettings& settings) {
    // A lone filter is returned bare, which spares it the chain's bookkeeping on each block.
    if (kinds.size() == 1) {
        return makeFilter(kinds.front(), settings);
    }
    std::vector<std::unique_ptr<TextFilter>> filters;
    for (FilterKind kind : kinds) {
        // All get the same settings, so a decoder and an encoder in one list would share one
        // charset and one substitute.
        filters.push_back(makeFilter(kind, settings));
    }
    return std::make_unique<FilterChain>(std::move(filters));
}

}  // namespace retrotext
