#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "filters/charset.h"
#include "filters/filter_kind.h"
#include "formats/text_format.h"

namespace retrotext {

// What becomes of a tab in a conversion.
enum class TabMode {
    keep,      // it stays a tab
    oneBlank,  // it becomes one blank
    expand,    // it becomes the blanks up to the next multiple of `width` columns
};

struct TabRule {
    TabMode mode = TabMode::keep;
    // For expand: columns between tab stops, counted from each line's start
    // (see TabExpandFilter), from 1 to TabExpandFilter::maxWidth.
    unsigned width = 8;

    bool operator==(const TabRule&) const = default;
};

// A rule for tabs as a command line names it, in any case: "blank" (one
// blank each), "keep", "expand" (tab stops every 8 columns) or "expand=N",
// N in decimal digits from 1 to TabExpandFilter::maxWidth; none for anything
// else.
std::optional<TabRule> parseTabRule(std::string_view name);

// Every member has an initializer, so that designated initializers can
// leave any out without a warning.
struct ConversionRequest {
    TextFormat target = TextFormat::unixText;
    std::optional<TextFormat> source = std::nullopt;  // none: detected while converting
    // Converts text holding a NUL as if it had none, and unix, dos or mac
    // text holding an end mark to cpm.
    bool force = false;
    std::optional<std::uint64_t> inputSize = std::nullopt;  // where known
    // None: the target's own rule, blank going to cpm, keep otherwise.
    std::optional<TabRule> tabs = std::nullopt;
    // The old machine's side: decoded going to unix, encoded coming from it.
    Charset charset = Charset::none;
    // What a character or byte that the other side has none for becomes;
    // none: the file fails.
    std::optional<char32_t> substitute = std::nullopt;

    bool operator==(const ConversionRequest&) const = default;
};

// The rule for tabs that a request's conversion follows.
TabRule tabRuleOf(const ConversionRequest& request);

// The filters of a conversion, one after another, and the width of their
// tab stops.
struct FilterPlan {
    std::vector<FilterKind> kinds;
    unsigned tabWidth = 1;
};

// What a request does to a file, by the file's format, before any of its
// bytes is seen. Rules:
// - the filters are those of the line ends (conversionFilters() for a
//   format known, filtersWhileDetecting() for one still to be detected),
//   after a tab expansion where the tabs change and the record filter does
//   not make them blanks itself; the record filter keeps the tabs unless
//   each becomes one blank going to cpm; a tab made one blank outside cpm is
//   a tab expanded to stops one column apart;
// - with a character set, its filters go at both ends: the decoder last,
//   going to unix from any format, unix too (wordstar's own decoder for
//   wordstar), so that it never sees what the line ends' filters drop; the
//   encoder first, from unix to any other format, so that it sees the file
//   as it is, and the tabs are expanded by the characters it makes; between
//   two old formats none; wordstar encodes nothing;
// - a file is left unchanged, whatever it holds, where the filters of its
//   format are none: the format given, else the one detected, else, while
//   none is, those of the detection; a binary source or target has none;
// - the filters while detecting serve every format detected whose line ends
//   change, but for those that convertedWhileDetecting() leaves out: unix
//   text going to unix would lose its bare CRs to them, mac text going to
//   another format its line ends; and they encode nothing, which only unix
//   text is; where such a format is not left unchanged, its filters wait
//   for the format detected (awaits()); until then the filters for none
//   stand in, which grow the most;
// - tab stops are counted from each LF, so that mac text has its tabs
//   expanded after its first line-end filter, which gives it LFs, and going
//   to mac between CR to LF and LF to CR: its filters are its own then.
class ConversionPlan {
public:
    explicit ConversionPlan(const ConversionRequest& request) : request_(request) {}

    // The filters for a file of the format `source`, or of one still to be
    // detected (none).
    FilterPlan filtersFor(std::optional<TextFormat> source) const;
    // Where the filters await the source, those for the format detected:
    // its own where it awaits them, else those while detecting.
    FilterPlan filtersForDetected(TextFormat detected) const;
    // Whether a file is left unchanged, with the format detected where the
    // request gives none, and none while nothing is detected yet.
    bool leavesUnchanged(std::optional<TextFormat> detected) const;
    // Whether detection may yet find a format that leaves the file unchanged.
    bool detectionMayLeaveUnchanged() const;
    // Whether the filters for text detected `format` are to be its own
    // rather than those while detecting.
    bool awaits(TextFormat format) const;
    // Whether they are for some format that detection may find.
    bool awaitsSource() const;

private:
    // The filters of a text file of the format `source` (none: still to be
    // detected): its line ends' between the character set's, the encoder
    // where `encodes` says so.
    FilterPlan composed(std::optional<TextFormat> source, std::span<const FilterKind> lineEnds,
                        bool encodes) const;
    // Whether the character set is encoded going to the target from unix
    // text, and decoded going to it from any text.
    bool encodesFromUnix() const;
    bool decodes() const;
    bool servedWhileDetecting(TextFormat format) const;

    ConversionRequest request_;
};

}  // namespace retrotext
