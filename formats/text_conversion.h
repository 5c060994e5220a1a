#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "filters/text_filter.h"
#include "formats/conversion_plan.h"
#include "formats/text_format.h"
#include "formats/text_survey.h"

namespace retrotext {

// What to do with a file once it has been through its conversion.
enum class Verdict {
    pending,      // not known yet
    convert,      // put the result in its place
    unchanged,    // leave it: nothing to convert, or the result equals it
    skipBinary,   // leave it: it is no text (see FormatEvidence)
    skipEndMark,  // leave it: its end mark would cut the text going to cpm
    fail,         // leave it: a byte or character has no counterpart (see failure())
    skipUtf8,     // leave it: going to unix, it is UTF-8 already
};

// Whether a verdict leaves a file as it is for what it holds.
inline bool isSkip(Verdict verdict) {
    return verdict == Verdict::skipBinary || verdict == Verdict::skipEndMark ||
           verdict == Verdict::skipUtf8;
}

// One conversion of one file, a block at a time, detecting as it goes (a
// caller that wants a whole TextSurvey feeds one the same blocks). Rules:
// - the filters are the request's ConversionPlan's, for the source given,
//   else for one still to be detected; where the plan awaits the source,
//   they are those of the format detected, which the whole input tells
//   where foresee() gives it before the first block
//   (needsForesightFirst()), and else the first block, as a stream's first
//   block tells its format; lookAhead() at the input's first bytes spares
//   most inputs the foresight;
// - convertBlock() takes the whole block; the bytes to write are the first
//   `produced` of out, which has room for blockOutputRoom(in.size(),
//   growth()), or of the block itself where `unchanged` says so;
// - the verdict is pending until it is known, and then stands:
//   - a skip waits for the first signatureSpan bytes (all of a shorter
//     file), where a binary file's signature is: skipBinary for one, else
//     skipBinary at the first NUL that makes the file binary (see
//     FormatEvidence; any NUL, for unix or dos given as the source) and
//     skipEndMark at the first end mark of unix or dos given as the source
//     going to cpm, whichever comes first in the file; at finish(),
//     skipBinary for stray control bytes where there is no end mark to
//     skip for, else skipUtf8 where a character set is decoded (not
//     wordstar's) and the file holds bytes above 7Fh that are all valid
//     UTF-8 (FormatEvidence::utf8AboveAscii); none of them when forced;
//   - unchanged at once where the plan leaves the file unchanged whatever
//     is detected; at finish() where it leaves the format detected
//     unchanged, or for a result that equals the input;
//   - convert at finish(); where forced, as soon as the filters have
//     stopped and the result differs from the input, since nothing that
//     follows could make it a skip;
//   - fail where the filters could not go on (a character set's byte or
//     character with no counterpart, or bytes that are not UTF-8), when
//     convert would otherwise come: a file that is to be skipped is
//     skipped, however its bytes would convert; the bytes of the block
//     written before the failing one are the last the conversion gives;
//   - foresee() gives the verdict that the whole input calls for, where it
//     is known: a skip, unchanged, or convert once the filters have stopped
//     and the result differs;
// - once the verdict is known or the filters have stopped, a block produces
//   nothing and says stop: it only adds to the detection and, after a stop,
//   to the comparison of the input's tail with the trailer;
// - finish() once, at the end of the input or once the verdict is known,
//   gives the trailer to write after the result (none after a skip).
// A program's loop:
//   TextConversion conversion({.target = TextFormat::dosText});
//   while (conversion.verdict() == Verdict::pending && read(block)) {
//       const BlockResult result = conversion.convertBlock(block, room);
//       write(result.unchanged ? block.data() : room, result.produced);
//   }
//   const FilterTrailer trailer = conversion.finish();
//   write(trailer.bytes.data(), trailer.count);
// and then acts on conversion.verdict().
// The skip that a request calls for on what detection found, by the rules
// above, or pending where there is none (yet); `wholeInput` where the
// evidence is of all of the input.
Verdict skipVerdictFor(const ConversionRequest& request, const FormatEvidence& evidence,
                       bool wholeInput);

// Whether detection for a request checks UTF-8 (see FormatDetector): where
// a file UTF-8 already may be skipped.
bool checksUtf8(const ConversionRequest& request);

// Where the text of a request's input ends: nowhere for unix or dos given,
// whose end marks are ordinary bytes.
TextExtent textExtentOf(const ConversionRequest& request);

class TextConversion {
public:
    explicit TextConversion(const ConversionRequest& request);

    BlockResult convertBlock(std::span<const std::uint8_t> in, std::uint8_t* out);
    FilterTrailer finish();
    // The most bytes that a byte in can come to: what a block's room is sized
    // by. It may fall once the filters wait no longer, never grow.
    std::size_t growth() const;
    // Whether the filters wait for the format detected (see the rules), so
    // that foresee() before the first block gives the right ones.
    bool needsForesightFirst() const { return sourceAwaited_; }
    // The input's first bytes, before the first block, where a caller has
    // them at hand: where they tell the format that the filters wait for,
    // being all of the input or ruling out every format awaited (a CR LF
    // rules out unix, an LF mac), the filters are those foresee() would
    // start, and needsForesightFirst() no more. No verdict comes of it.
    void lookAhead(std::span<const std::uint8_t> start, bool wholeInput);
    // Whether what the rest of the input holds could still decide the
    // verdict otherwise than the result so far: a skip, or unix detected.
    bool needsForesight() const;
    // The whole input's evidence, from a reading of its own (see the rules).
    void foresee(const FormatEvidence& wholeInput);

    Verdict verdict() const { return verdict_; }
    // What detection found in the blocks so far: the evidence that the
    // verdict goes by, or that a caller's message can tell. None where the
    // source is given and forced: then neither verdict nor skip looks at it,
    // and the blocks go unscanned.
    FormatEvidence evidence() const { return detector_.evidence(); }
    // As given, or as detected from the blocks so far (or foreseen).
    TextFormat sourceFormat() const;
    // Why the input is binary, in words, where the verdict is skipBinary.
    std::optional<std::string> binaryReason() const;
    // Whether its detection checks UTF-8 (see checksUtf8()), so that a
    // caller's detection of the same input can check it too.
    bool checksUtf8() const { return retrotext::checksUtf8(request_); }
    // Why the filters could not go on, where the verdict is fail.
    std::optional<FilterFailure> failure() const;
    // What the filters did besides their bytes (substitutions, a byte-order
    // mark dropped), for the file's report where the verdict is convert.
    FilterNotes notes() const { return filter_ ? filter_->notes() : FilterNotes{}; }
    // Whether the result so far differs from the input, so that a caller who
    // writes nothing while they are the same knows when to start.
    bool resultDiffers() const { return !sameSoFar_; }
    // For such a caller: how many of the input's first bytes the output
    // starts with, written once it starts, before the result of the block
    // where the result first differed and of each after it, or before the
    // trailer where no block's result differed.
    std::uint64_t sameStart() const { return sameStart_.value_or(produced_); }

private:
    // What the verdict went by: the whole input where foreseen() gave it,
    // else the blocks so far.
    FormatEvidence knownEvidence() const { return foreseen_ ? *foreseen_ : detector_.evidence(); }
    BlockResult convertOrCompare(std::span<const std::uint8_t> in, std::uint8_t* out);
    void startFilters(const FilterPlan& plan);
    void startFiltersOfDetected(const FormatEvidence& evidence);
    bool leavesDetectedUnchanged(const FormatEvidence& evidence) const;
    Verdict finalVerdict() const;
    void compareResult(std::span<const std::uint8_t> in, const BlockResult& block,
                       const std::uint8_t* out);
    void takeTrailerAtStop(std::span<const std::uint8_t> tail);
    void takeTrailerAtEnd();
    void compareWithTrailer(std::span<const std::uint8_t> bytes);
    void giveConvertOnceDifferent();
    // Convert, or fail where the filters could not go on.
    Verdict resultVerdict() const;

    ConversionRequest request_;
    ConversionPlan plan_;
    std::unique_ptr<TextFilter> filter_;  // none where the text stays as it is
    FormatDetector detector_;
    std::optional<FormatEvidence> foreseen_;
    bool detecting_ = true;       // false where the source is given and forced
    bool sourceAwaited_ = false;  // the filters wait for the format detected
    Verdict verdict_ = Verdict::pending;
    std::optional<FilterTrailer> trailer_;  // taken at the filters' stop, or at finish()
    bool filtersFailed_ = false;            // they stopped where they could not go on
    // Whether the result so far equals the input. While it does, the output
    // is as long as the input before a stop (no filter holds bytes back, and
    // one that adds or drops a byte makes it differ); after a stop, the
    // trailer's first trailerMatched_ bytes equal the input's tail so far.
    bool sameSoFar_ = true;
    std::uint64_t produced_ = 0;
    std::optional<std::uint64_t>
        sameStart_;  // produced_ before the block where they first differed
    std::size_t trailerMatched_ = 0;
};

}  // namespace retrotext
