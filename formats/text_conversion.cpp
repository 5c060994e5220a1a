#include "formats/text_conversion.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace retrotext {
namespace {

// memcmp() wants real pointers even for no bytes, and an empty block may have none.
bool sameBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    return n == 0 || std::memcmp(a, b, n) == 0;
}

// Unix, dos and mac text hold an end mark as an ordinary byte.
bool endMarkIsOrdinary(std::optional<TextFormat> format) {
    return format == TextFormat::unixText || format == TextFormat::dosText ||
           format == TextFormat::macText;
}

}  // namespace

// Where the filters wait for the format detected, those of a source still
// to be detected stand in until then: they grow the most, so that a room
// sized by them holds what the filters of the format detected write.
TextConversion::TextConversion(const ConversionRequest& request)
    : request_(request),
      plan_(request),
      detector_(retrotext::checksUtf8(request)),
      detecting_(!request.source || !request.force),
      sourceAwaited_(plan_.awaitsSource()) {
    if (plan_.leavesUnchanged(std::nullopt)) {
        verdict_ = Verdict::unchanged;
        return;
    }
    startFilters(plan_.filtersFor(request.source));
}

void TextConversion::startFilters(const FilterPlan& plan) {
    filter_ = makeFilter(plan.kinds, {.tabWidth = plan.tabWidth,
                                      .charset = request_.charset,
                                      .substitute = request_.substitute});
    filter_->start();
}

void TextConversion::startFiltersOfDetected(const FormatEvidence& evidence) {
    if (!sourceAwaited_) {
        return;
    }
    sourceAwaited_ = false;
    startFilters(plan_.filtersForDetected(evidence.detectedFormat(request_.force)));
}

// Bytes that are not all of the input tell where they rule out every
// format whose filters are awaited: the whole input, which may yet turn out
// any format that they do not rule out, can then only be one that the
// filters while detecting serve.
void TextConversion::lookAhead(std::span<const std::uint8_t> start, bool wholeInput) {
    if (!sourceAwaited_ || verdict_ != Verdict::pending) {
        return;
    }
    FormatDetector detector;
    detector.add(start);
    const FormatEvidence evidence = detector.evidence();
    const bool tells =
        wholeInput ||
        std::none_of(std::begin(textFormats), std::end(textFormats), [&](TextFormat format) {
            return plan_.awaits(format) && evidence.mayYetBe(format);
        });
    if (tells) {
        startFiltersOfDetected(evidence);
    }
}

std::size_t TextConversion::growth() const {
    return filter_ ? filter_->growth() : 1;
}

// A caller that writes nothing while the result equals the input starts
// with the block where it first differs: the bytes before that block's
// result are the input's own.
BlockResult TextConversion::convertBlock(std::span<const std::uint8_t> in, std::uint8_t* out) {
    const std::uint64_t producedBefore = produced_;
    const BlockResult block = convertOrCompare(in, out);
    if (!sameSoFar_ && !sameStart_) {
        sameStart_ = producedBefore;
    }
    return block;
}

// Detection sees each block first, so that a block that shows the file is
// to be skipped is not converted.
BlockResult TextConversion::convertOrCompare(std::span<const std::uint8_t> in, std::uint8_t* out) {
    if (detecting_) {
        detector_.add(in);
    }
    if (verdict_ == Verdict::pending) {
        verdict_ = skipVerdictFor(request_, detector_.evidence(), false);
    }
    if (verdict_ != Verdict::pending || trailer_) {
        if (verdict_ == Verdict::pending) {
            compareWithTrailer(in);
        }
        return {in.size(), 0, true, false};
    }
    startFiltersOfDetected(detector_.evidence());
    const BlockResult block = filter_->passOrConvert(in, out);
    compareResult(in, block, out);
    produced_ += block.produced;
    if (block.stop) {
        takeTrailerAtStop(in.subspan(std::min(block.produced, in.size())));
    }
    return {in.size(), block.produced, block.stop, block.unchanged};
}

FilterTrailer TextConversion::finish() {
    if (verdict_ == Verdict::pending) {
        verdict_ = skipVerdictFor(request_, detector_.evidence(), true);
    }
    if (verdict_ == Verdict::pending) {
        startFiltersOfDetected(detector_.evidence());
    }
    if (!filter_ || isSkip(verdict_)) {
        return {};
    }
    if (!trailer_) {
        takeTrailerAtEnd();
    }
    if (verdict_ == Verdict::pending) {
        verdict_ = finalVerdict();
    }
    return *trailer_;
}

// Forced, only a format detected that the plan leaves unchanged keeps the
// file as it is: until the filters stop at an end mark, which makes the
// text cpm, which always has its records to get.
bool TextConversion::needsForesight() const {
    const bool unchangedMayBeDetected = plan_.detectionMayLeaveUnchanged() && !trailer_;
    return verdict_ == Verdict::pending && (!request_.force || unchangedMayBeDetected);
}

void TextConversion::foresee(const FormatEvidence& wholeInput) {
    if (verdict_ != Verdict::pending) {
        return;
    }
    foreseen_ = wholeInput;
    verdict_ = skipVerdictFor(request_, wholeInput, true);
    if (verdict_ == Verdict::pending) {
        startFiltersOfDetected(wholeInput);
    }
    if (verdict_ == Verdict::pending && leavesDetectedUnchanged(wholeInput)) {
        verdict_ = Verdict::unchanged;
    }
    if (verdict_ == Verdict::pending && trailer_) {
        giveConvertOnceDifferent();
    }
    // A verdict still open is the blocks' to give, and theirs to tell of: the
    // input may have changed since it was foreseen.
    if (verdict_ == Verdict::pending) {
        foreseen_.reset();
    }
}

TextFormat TextConversion::sourceFormat() const {
    return request_.source.value_or(knownEvidence().detectedFormat(request_.force));
}

std::optional<std::string> TextConversion::binaryReason() const {
    if (verdict_ != Verdict::skipBinary) {
        return std::nullopt;
    }
    return knownEvidence().binaryReason(textExtentOf(request_));
}

TextExtent textExtentOf(const ConversionRequest& request) {
    return endMarkIsOrdinary(request.source) ? TextExtent::wholeFile : TextExtent::toFirstEndMark;
}

// Where both reasons to skip hold, the one found first in the file counts,
// so that the verdict does not depend on how the file comes in blocks: a
// signature stands at its start, and stray control bytes, which only all of
// the file can tell of, at no place.
Verdict skipVerdictFor(const ConversionRequest& request, const FormatEvidence& evidence,
                       bool wholeInput) {
    if (request.force || (!evidence.signatureFinal && !wholeInput)) {
        return Verdict::pending;
    }
    if (evidence.signature) {
        return Verdict::skipBinary;
    }
    const bool endMarkOrdinary = endMarkIsOrdinary(request.source);
    const TextExtent extent = textExtentOf(request);
    const std::optional<std::uint64_t> nul = evidence.bindingNul(extent);
    const std::optional<std::uint64_t> cut =
        endMarkOrdinary && request.target == TextFormat::cpmText ? evidence.firstEndMark
                                                                 : std::nullopt;
    if (nul && (!cut || *nul < *cut)) {
        return Verdict::skipBinary;
    }
    if (cut) {
        return Verdict::skipEndMark;
    }
    if (!wholeInput) {
        return Verdict::pending;
    }
    if (evidence.binaryReason(extent)) {
        return Verdict::skipBinary;
    }
    return checksUtf8(request) && evidence.utf8AboveAscii ? Verdict::skipUtf8 : Verdict::pending;
}

// A WordStar document's bytes above 7Fh are its own marks, never UTF-8:
// it is always decoded.
bool checksUtf8(const ConversionRequest& request) {
    return !request.force && request.target == TextFormat::unixText &&
           request.charset != Charset::none && request.charset != Charset::wordStar;
}

bool TextConversion::leavesDetectedUnchanged(const FormatEvidence& evidence) const {
    return plan_.leavesUnchanged(evidence.detectedFormat(request_.force));
}

// The filters while detecting may change a format detected that is to be
// left as it is (unix text going to unix would lose its bare CRs).
Verdict TextConversion::finalVerdict() const {
    if (filtersFailed_) {
        return Verdict::fail;
    }
    if (leavesDetectedUnchanged(detector_.evidence())) {
        return Verdict::unchanged;
    }
    const bool wholeTrailerMatched = trailerMatched_ == trailer_->count;
    return sameSoFar_ && wholeTrailerMatched ? Verdict::unchanged : resultVerdict();
}

// Before a stop the block's result must be as long as the block; at a stop
// it may be shorter, the rest of the block being left to the trailer.
void TextConversion::compareResult(std::span<const std::uint8_t> in, const BlockResult& block,
                                   const std::uint8_t* out) {
    if (!sameSoFar_) {
        return;
    }
    const bool lengthFits = block.stop ? block.produced <= in.size() : block.produced == in.size();
    sameSoFar_ = lengthFits && (block.unchanged || sameBytes(out, in.data(), block.produced));
}

// A filter that has stopped reads no more, so its trailer is known at once,
// and the rest of the input can be held to it as it comes.
// Filters that could not go on have no trailer, and their result, which
// stops short, is none to compare.
void TextConversion::takeTrailerAtStop(std::span<const std::uint8_t> tail) {
    filtersFailed_ = filter_->failure().has_value();
    if (filtersFailed_) {
        trailer_.emplace();
        sameSoFar_ = false;
        compareWithTrailer(tail);
        return;
    }
    trailer_ = filter_->finish();
    if (request_.inputSize && *request_.inputSize != produced_ + trailer_->count) {
        sameSoFar_ = false;
    }
    compareWithTrailer(tail);
}

// A filter may find at the input's end that it cannot go on: a character
// cut short there.
void TextConversion::takeTrailerAtEnd() {
    trailer_ = filter_->finish();  // none of it matched: the input has ended
    filtersFailed_ = filter_->failure().has_value();
    if (filtersFailed_) {
        trailer_.emplace();
    }
}

void TextConversion::compareWithTrailer(std::span<const std::uint8_t> bytes) {
    if (sameSoFar_) {
        const std::size_t left = trailer_->count - trailerMatched_;
        sameSoFar_ =
            bytes.size() <= left &&
            sameBytes(bytes.data(), trailer_->bytes.data() + trailerMatched_, bytes.size());
        trailerMatched_ += bytes.size();
    }
    if (!needsForesight()) {
        giveConvertOnceDifferent();
    }
}

void TextConversion::giveConvertOnceDifferent() {
    if (!sameSoFar_ && verdict_ == Verdict::pending) {
        verdict_ = resultVerdict();
    }
}

Verdict TextConversion::resultVerdict() const {
    return filtersFailed_ ? Verdict::fail : Verdict::convert;
}

std::optional<FilterFailure> TextConversion::failure() const {
    return verdict_ == Verdict::fail ? filter_->failure() : std::nullopt;
}

}  // namespace retrotext
