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

constexpr TextFormat textFormats[] = {TextFormat::unixText, TextFormat::dosText,
                                      TextFormat::cpmText};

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

FilterPlan ConversionPlan::composed(std::span<const FilterKind> lineEnds, bool encodes) const {
    const TabRule rule = tabRuleOf(request_);
    FilterPlan plan{{}, rule.mode == TabMode::expand ? rule.width : 1};
    if (encodes) {
        plan.kinds.push_back(FilterKind::charsetEncode);
    }
    const bool recordBlanksTabs =
        request_.target == TextFormat::cpmText && rule.mode == TabMode::oneBlank;
    if (rule.mode != TabMode::keep && !recordBlanksTabs) {
        plan.kinds.push_back(FilterKind::tabExpand);
    }
    for (FilterKind kind : lineEnds) {
        const bool keepsTabs = kind == FilterKind::cpmRecord && !recordBlanksTabs;
        plan.kinds.push_back(keepsTabs ? FilterKind::cpmRecordKeepingTabs : kind);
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
    if (source == TextFormat::binary || request_.target == TextFormat::binary) {
        const TabRule rule = tabRuleOf(request_);
        return {{}, rule.mode == TabMode::expand ? rule.width : 1};
    }
    if (!source) {
        return composed(filtersWhileDetecting(request_.target), encodesFromUnix());
    }
    return composed(conversionFilters(*source, request_.target),
                    source == TextFormat::unixText && encodesFromUnix());
}

FilterPlan ConversionPlan::filtersForDetected(TextFormat detected) const {
    if (detected == TextFormat::unixText) {
        return filtersFor(detected);
    }
    return composed(filtersWhileDetecting(request_.target), false);
}

bool ConversionPlan::leavesUnchanged(std::optional<TextFormat> detected) const {
    return filtersFor(request_.source ? request_.source : detected).kinds.empty();
}

bool ConversionPlan::detectionMayLeaveUnchanged() const {
    return !request_.source &&
           std::any_of(std::begin(textFormats), std::end(textFormats),
                       [&](TextFormat format) { return leavesUnchanged(format); });
}

// A format whose line ends stay has none of their filters, where those
// while detecting are never none; and only unix text is encoded.
bool ConversionPlan::awaitsSource() const {
    return !request_.source &&
           (encodesFromUnix() ||
            std::any_of(std::begin(textFormats), std::end(textFormats), [&](TextFormat format) {
                return conversionFilters(format, request_.target).empty() &&
                       !leavesUnchanged(format);
            }));
}

}  // namespace retrotext
