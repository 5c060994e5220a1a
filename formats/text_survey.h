#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>

#include "filters/cpm_record_filter.h"
#include "formats/text_format.h"
#include "formats/text_scanner.h"
#include "formats/utf8_check.h"

namespace retrotext {

// The line ends of a text, by kind.
struct LineEnds {
    std::uint64_t crLf = 0;
    std::uint64_t lf = 0;  // an LF without a CR before it
    std::uint64_t cr = 0;  // a CR without an LF after it

    std::uint64_t total() const { return crLf + lf + cr; }
};

// What some bytes hold of what a conversion changes.
struct ByteTally {
    LineEnds lineEnds;
    std::uint64_t tabs = 0;
    std::uint64_t endMarks = 0;
};

// How far a survey counts: the text alone, which is what a check tells of,
// its characters too, or the bytes after it too, which a conversion of unix
// or dos text given as such converts as well, and one to cpm replaces.
enum class SurveyReach { text, wholeFile };

// What a file holds, fed a block at a time in order (blocks of any size,
// empty ones too): its size, and what its text holds, counted. The text of a
// file is what comes before its first end mark, or all of it where it has
// none.
class TextSurvey {
public:
    static constexpr std::uint64_t recordSize = CpmRecordFilter::recordSize;

    explicit TextSurvey(SurveyReach reach = SurveyReach::text);

    void add(std::span<const std::uint8_t> block);

    FormatEvidence evidence() const { return scanner_.evidence(); }
    TextFormat detectedFormat(bool force) const { return evidence().detectedFormat(force); }

    std::uint64_t size() const { return evidence().size; }
    // A CR at the end of the bytes fed so far counts as a bare one until an
    // LF follows it.
    LineEnds lineEnds() const;
    std::uint64_t tabs() const { return scanner_.counts().tabs; }
    bool inWholeRecords() const { return size() % recordSize == 0; }
    // The bytes after the first end mark, which is counted among them, as
    // every byte is an ordinary one there; all none but with
    // SurveyReach::wholeFile.
    ByteTally afterText() const;
    // What the text's bytes are as UTF-8, in a survey of the text alone:
    // what a check tells, and a conversion's survey does without.
    const std::optional<Utf8Check>& characters() const { return characters_; }

private:
    void tallyAfterText(std::span<const std::uint8_t> bytes);

    SurveyReach reach_;
    scan::TextScanner scanner_{scan::countGroups};
    scan::GroupCounts after_;
    std::uint64_t endMarksAfter_ = 0;
    std::optional<Utf8Check> characters_;
};

// What detection needs of a file, and no more: fed and asked as a survey
// is, and faster, since it counts nothing. Where it checks UTF-8, which a
// decoding's skip of a file that is UTF-8 already needs, every block is
// looked at a second time, until the first byte that is no UTF-8: the skip
// asks no more than whether they all are, so what follows it goes unread.
class FormatDetector {
public:
    explicit FormatDetector(bool checksUtf8 = false) {
        if (checksUtf8) {
            utf8_.emplace();
        }
    }

    // The UTF-8 check sees the text alone, up to the first end mark: the
    // bytes after a CP/M text's end are dropped, never decoded, so they
    // cannot make the text UTF-8 already.
    void add(std::span<const std::uint8_t> block) {
        const std::uint64_t start = scanned_;
        scanner_.add(block);
        scanned_ += block.size();
        if (utf8_ && utf8_->validSoFar()) {
            const std::optional<std::uint64_t> end = scanner_.firstEndMark();
            const std::uint64_t inText = end ? std::max(*end, start) - start : block.size();
            utf8_->add(block.first(std::min<std::uint64_t>(inText, block.size())));
        }
    }

    FormatEvidence evidence() const {
        FormatEvidence evidence = scanner_.evidence();
        evidence.utf8AboveAscii = utf8_ && utf8_->bytesAbove7F() > 0 && utf8_->validSoFar();
        return evidence;
    }
    TextFormat detectedFormat(bool force) const { return evidence().detectedFormat(force); }

private:
    scan::TextScanner scanner_{scan::skimGroups};
    std::optional<Utf8Check> utf8_;
    std::uint64_t scanned_ = 0;
};

}  // namespace retrotext
