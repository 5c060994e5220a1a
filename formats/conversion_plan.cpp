/*
 * Works out which filters a file's bytes go through, and in which order, from a ConversionRequest
 * and the file's format, given or detected. filtersFor() picks the line ends' filters, and
 * composed() sets those for tabs and characters around them. Whether a file stays unchanged, or
 * has to wait for detection, is answered largely by building such a plan and looking whether its
 * list is empty. The request is not altered after construction, so the answers depend on no order
 * of calls.
 */
#include "formats/conversion_plan.h"

#include <algorithm>
#include <iterator>
#include <span>
#include <string>

#include "filters/tab_expand_filter.h"
#include "formats/decimal_number.h"

namespace retrotext {
namespace {

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return lower;
}

}  // namespace

std::optional<TabRule> parseTabRule(std::string_view name) {
    const std::string lower = lowerCase(name);
    if (lower == "blank") {
        return TabRule{TabMode::oneBlank};
    }
    if (lower == "keep") {
        return TabRule{TabMode::keep};
    }
    if (lower == "expand") {
        return TabRule{TabMode::expand};
    }
    constexpr std::string_view expandTo = "expand=";
    if (!lower.starts_with(expandTo)) {
        return std::nullopt;
    }
    // "EXPAND=4" is "expand=4" by now, of which "4" is left to parse. "expand=" leaves an empty
    // text, which holds no number, so it is refused rather than taken as plain "expand".
    const std::optional<unsigned> width =
        parseDigits(std::string_view(lower).substr(expandTo.size()));
    if (!width || *width == 0 || *width > TabExpandFilter::maxWidth) {
        return std::nullopt;
    }
    return TabRule{TabMode::expand, *width};
}

TabRule tabRuleOf(const ConversionRequest& request) {
    if (request.tabs) {
        return *request.tabs;
    }
    return {request.target == TextFormat::cpmText ? TabMode::oneBlank : TabMode::keep};
}

bool ConversionPlan::encodesFromUnix() const {
    return request_.charset != Charset::none && request_.charset != Charset::wordStar &&
           request_.target != TextFormat::unixText && request_.target != TextFormat::binary;
}

bool ConversionPlan::decodes() const {
    return request_.charset != Charset::none && request_.target == TextFormat::unixText;
}

// Mac text has its tabs expanded after its first line-end filter, which
// gives it the LFs that tab stops are counted from; going to mac, whose
// line ends stay, between CR to LF and LF to CR.
FilterPlan ConversionPlan::composed(std::optional<TextFormat> source,
                                    std::span<const FilterKind> lineEnds, bool encodes) const {
    const TabRule rule = tabRuleOf(request_);
    // Only expand has a width of its own: a oneBlank rule still carries the default 8, which must
    // not reach the plan. With 1, the expander turns each tab into one blank.
    FilterPlan plan{{}, rule.mode == TabMode::expand ? rule.width : 1};
    if (encodes) {
        plan.kinds.push_back(FilterKind::charsetEncode);
    }
    const bool recordBlanksTabs =
        request_.target == TextFormat::cpmText && rule.mode == TabMode::oneBlank;
    const bool expandsTabs = rule.mode != TabMode::keep && !recordBlanksTabs;
    const bool macTabs = expandsTabs && source == TextFormat::macText;
    if (expandsTabs && !macTabs) {
        plan.kinds.push_back(FilterKind::tabExpand);
    }
    // The loop below has nothing to go through then, so without this case the tabs would stay as
    // they are.
    if (macTabs && lineEnds.empty()) {
        plan.kinds.insert(plan.kinds.end(),
                          {FilterKind::crToLf, FilterKind::tabExpand, FilterKind::lfToCr});
    }
    for (std::size_t k = 0; k < lineEnds.size(); ++k) {
        // Expand has a filter of its own for the tabs, so the record filter may turn them into
        // blanks itself only under oneBlank.
        const bool keepsTabs = lineEnds[k] == FilterKind::cpmRecord && !recordBlanksTabs;
        plan.kinds.push_back(keepsTabs ? FilterKind::cpmRecordKeepingTabs : lineEnds[k]);
        if (macTabs && k == 0) {
            plan.kinds.push_back(FilterKind::tabExpand);  // mac text's LFs come from here on
        }
    }
    if (decodes()) {
        plan.kinds.push_back(request_.charset == Charset::wordStar ? FilterKind::wordStarDecode
                                                                   : FilterKind::charsetDecode);
    }
    return plan;
}

// Still to be detected, the source may be unix, whose encoder stands in
// then.
FilterPlan ConversionPlan::filtersFor(std::optional<TextFormat> source) const {
    // With no filters, neither the character set nor the tab rule touches a byte; the width is
    // still filled in as composed() does it.
    if (source == TextFormat::binary || request_.target == TextFormat::binary) {
        const TabRule rule = tabRuleOf(request_);
        return {{}, rule.mode == TabMode::expand ? rule.width : 1};
    }
    if (!source) {
        return composed(source, filtersWhileDetecting(request_.target), encodesFromUnix());
    }
    return composed(source, conversionFilters(*source, request_.target),
                    source == TextFormat::unixText && encodesFromUnix());
}

FilterPlan ConversionPlan::filtersForDetected(TextFormat detected) const {
    // With no source given, unix text to be encoded takes this branch: its plan holds at least the
    // encoder, so it is neither served while detecting nor left unchanged. That is why the plan
    // below can do without an encoder.
    if (awaits(detected)) {
        return filtersFor(detected);
    }
    return composed(std::nullopt, filtersWhileDetecting(request_.target), false);
}

// Mac text going to mac has filters only where its tabs are expanded, whose
// stops those while detecting would count from LFs that it does not have;
// and only unix text is encoded.
bool ConversionPlan::servedWhileDetecting(TextFormat format) const {
    if (format == TextFormat::unixText && encodesFromUnix()) {
        return false;
    }
    if (format == TextFormat::macText && request_.target == TextFormat::macText) {
        return filtersFor(format).kinds.empty();
    }
    return convertedWhileDetecting(format, request_.target);
}

bool ConversionPlan::leavesUnchanged(std::optional<TextFormat> detected) const {
    // A source given in the request overrides the format detected, even where the two differ.
    return filtersFor(request_.source ? request_.source : detected).kinds.empty();
}

bool ConversionPlan::detectionMayLeaveUnchanged() const {
    return !request_.source &&
           std::any_of(std::begin(textFormats), std::end(textFormats),
                       [&](TextFormat format) { return leavesUnchanged(format); });
}

bool ConversionPlan::awaits(TextFormat format) const {
    // A format left unchanged has no filters to wait for. leavesUnchanged() relies on
    // filtersFor(), which must not ask awaits() in turn, or the calls would never end.
    return !request_.source && !servedWhileDetecting(format) && !leavesUnchanged(format);
}

bool ConversionPlan::awaitsSource() const {
    return std::any_of(std::begin(textFormats), std::end(textFormats),
                       [&](TextFormat format) { return awaits(format); });
}

}  // namespace retrotext
