/*
 * Counts line ends, tabs and end marks block by block, apart for the text and for what follows it.
 * Each block goes first to the scanner, which finds the first end mark; that offset then decides
 * which part the UTF-8 check sees and which part is tallied as after the text.
 */
#include "formats/text_survey.h"

#include <algorithm>

#include "bytes/text_bytes.h"

namespace retrotext {
namespace {

LineEnds lineEndsOf(const scan::GroupCounts& counts) {
    // A pair is in both single counts, so 5 LFs, 3 CRs and 2 pairs give 2 CR LFs, 3 bare LFs and 1
    // bare CR.
    return {counts.crLfs, counts.lineFeeds - counts.crLfs, counts.carriageReturns - counts.crLfs};
}

// Past the text an end mark is a byte like any other, and the only one that
// the group scanner stops at there.
constexpr scan::Stops onlyEndMarks{.controls = false, .softLineEnds = false};

// The part of a block at `offset` that lies before the text's end.
std::span<const std::uint8_t> textIn(std::span<const std::uint8_t> block, std::uint64_t offset,
                                     std::optional<std::uint64_t> textEnd) {
    if (!textEnd) {
        return block;
    }
    return block.first(*textEnd <= offset ? 0 : static_cast<std::size_t>(*textEnd - offset));
}

}  // namespace

TextSurvey::TextSurvey(SurveyReach reach) : reach_(reach) {
    if (reach == SurveyReach::text) {
        characters_.emplace();
    }
}

void TextSurvey::add(std::span<const std::uint8_t> block) {
    // Read before the scanner takes the block, which moves size() past it.
    const std::uint64_t before = size();
    scanner_.add(block);
    const std::optional<std::uint64_t> firstEndMark = scanner_.firstEndMark();
    if (characters_) {
        characters_->add(textIn(block, before, firstEndMark));
    }
    if (reach_ == SurveyReach::wholeFile && firstEndMark && *firstEndMark < before + block.size()) {
        tallyAfterText(block.subspan(*firstEndMark < before ? 0 : *firstEndMark - before));
    }
}

LineEnds TextSurvey::lineEnds() const {
    return lineEndsOf(scanner_.counts());
}

ByteTally TextSurvey::afterText() const {
    return {lineEndsOf(after_), after_.tabs, endMarksAfter_};
}

void TextSurvey::tallyAfterText(std::span<const std::uint8_t> bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        // Of 40 bytes with an end mark at 20, this takes 16, the loop below 16 to 31, then the
        // last 8, too few for a group.
        at += scan::countGroups(bytes.subspan(at), onlyEndMarks, after_);
        const std::size_t groupEnd = std::min(bytes.size(), at + fastpath::groupSize);
        for (; at < groupEnd; ++at) {
            const std::uint8_t byte = bytes[at];
            after_.carriageReturns += byte == carriageReturn ? 1 : 0;
            after_.lineFeeds += byte == lineFeed ? 1 : 0;
            // Must come before the flag is renewed below; kept in after_, it also joins a pair
            // split between blocks.
            after_.crLfs += byte == lineFeed && after_.afterCarriageReturn ? 1 : 0;
            after_.tabs += byte == tab ? 1 : 0;
            endMarksAfter_ += byte == endMark ? 1 : 0;
            after_.afterCarriageReturn = byte == carriageReturn;
        }
    }
}

}  // namespace retrotext
