#include "formats/text_scanner.h"

#include <algorithm>
#include <array>
#include <bit>
#include <string_view>

#include "bytes/text_bytes.h"
#include "filters/cpm_record_filter.h"
#include "filters/processor.h"

#if defined(RETROTEXT_AVX2_KERNELS)
#include <immintrin.h>
#endif

namespace retrotext::scan {
namespace {

using fastpath::crLfPositions;
using fastpath::endsInCarriageReturn;
using fastpath::groupSize;
using fastpath::positionsOf;

constexpr std::uint8_t nul = 0x00;
constexpr std::uint8_t msxGraphicPrefix = 0x01;
constexpr std::uint8_t backspace = 0x08;
constexpr std::uint8_t formFeed = 0x0C;
constexpr std::uint8_t escape = 0x1B;
constexpr std::uint8_t softCarriageReturn = 0x8D;
constexpr std::uint8_t lastControl = 0x1F;
// Bold, underline, superscript, subscript, strike-out, italics.
constexpr std::uint8_t wordStarPrintControls[] = {0x02, 0x13, 0x14, 0x16, 0x18, 0x19};

// What a byte says of whether a file is text, where it is looked at closely.
enum class ControlKind : std::uint8_t {
    none,       // text holds it, or it is no control byte
    stray,      // text does not hold it
    wordStar,   // a WordStar print control
    nextTells,  // 01h and 8Dh: what follows tells
};

constexpr std::array<ControlKind, 256> controlKinds = [] {
    std::array<ControlKind, 256> kinds{};
    for (std::size_t byte = 1; byte <= lastControl; ++byte) {
        kinds[byte] = ControlKind::stray;
    }
    for (std::uint8_t byte :
         {tab, lineFeed, carriageReturn, formFeed, backspace, escape, endMark}) {
        kinds[byte] = ControlKind::none;
    }
    for (std::uint8_t byte : wordStarPrintControls) {
        kinds[byte] = ControlKind::wordStar;
    }
    kinds[msxGraphicPrefix] = ControlKind::nextTells;
    kinds[softCarriageReturn] = ControlKind::nextTells;
    return kinds;
}();

std::uint64_t bitCount(std::uint32_t positions) {
    return static_cast<std::uint64_t>(std::popcount(positions));
}

#if defined(__SSE2__)

__m128i repeated(std::uint8_t value) {
    return _mm_set1_epi8(static_cast<char>(value));
}

__m128i matches(__m128i bytes, std::uint8_t value) {
    return _mm_cmpeq_epi8(bytes, repeated(value));
}

__m128i loadGroup(const std::uint8_t* group) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(group));
}

// The bytes to stop at, as 0xFF where they are.
__m128i stopBytes(__m128i bytes, Stops stops) {
    __m128i found;
    if (stops.controls) {
        const __m128i controls = _mm_cmpeq_epi8(_mm_min_epu8(bytes, repeated(lastControl)), bytes);
        const __m128i lineBytes =
            _mm_or_si128(_mm_or_si128(matches(bytes, tab), matches(bytes, lineFeed)),
                         matches(bytes, carriageReturn));
        found = _mm_andnot_si128(lineBytes, controls);
    } else {
        found = matches(bytes, endMark);
    }
    return stops.softLineEnds ? _mm_or_si128(found, matches(bytes, softCarriageReturn)) : found;
}

#else

bool isStop(std::uint8_t byte, Stops stops) {
    const bool control = stops.controls ? byte <= lastControl && byte != tab && byte != lineFeed &&
                                              byte != carriageReturn
                                        : byte == endMark;
    return control || (stops.softLineEnds && byte == softCarriageReturn);
}

#endif

bool needsALook(const std::uint8_t* group, Stops stops) {
#if defined(__SSE2__)
    return _mm_movemask_epi8(stopBytes(loadGroup(group), stops)) != 0;
#else
    return std::any_of(group, group + groupSize, [&](std::uint8_t b) { return isStop(b, stops); });
#endif
}

// The end of the groups from `from` on that need no closer look: with SSE2
// four groups at a time while none of them needs one, since most text has
// no byte to stop at, and then one at a time.
std::size_t plainGroupsEnd(std::span<const std::uint8_t> text, std::size_t from, Stops stops) {
#if defined(__SSE2__)
    for (; from + 4 * groupSize <= text.size(); from += 4 * groupSize) {
        __m128i found = _mm_setzero_si128();
        for (std::size_t k = 0; k < 4; ++k) {
            found = _mm_or_si128(found, stopBytes(loadGroup(&text[from + k * groupSize]), stops));
        }
        if (_mm_movemask_epi8(found) != 0) {
            break;
        }
    }
#endif
    while (from + groupSize <= text.size() && !needsALook(&text[from], stops)) {
        from += groupSize;
    }
    return from;
}

#if defined(RETROTEXT_AVX2_KERNELS)

// With AVX2, 128 bytes at a time while none needs a look: whether a byte is
// one to stop at is a bit that a table of its low four bits and one of its
// high four bits both have, each looked up by a byte shuffle.

// Each table twice over, once for each 16-byte lane of a shuffle.
struct alignas(32) StopTables {
    std::array<std::uint8_t, 32> low{};
    std::array<std::uint8_t, 32> high{};
};

// The bits: a control of 00h-0Fh, of 10h-1Fh, 8Dh, and the end mark.
constexpr StopTables stopTablesFor(Stops stops) {
    StopTables tables;
    for (std::size_t lane = 0; lane < 32; lane += 16) {
        for (std::uint8_t nibble = 0; nibble < 16; ++nibble) {
            const bool lineByte = nibble == tab || nibble == lineFeed || nibble == carriageReturn;
            tables.low[lane + nibble] = static_cast<std::uint8_t>(
                (lineByte ? 0 : 1) | 2 | (nibble == (softCarriageReturn & 0xF) ? 4 : 0) |
                (nibble == (endMark & 0xF) ? 8 : 0));
        }
        tables.high[lane + 0] = stops.controls ? 1 : 0;
        tables.high[lane + 1] = stops.controls ? 2 : 8;
        tables.high[lane + (softCarriageReturn >> 4)] = stops.softLineEnds ? 4 : 0;
    }
    return tables;
}

constexpr StopTables stopTables[2][2] = {
    {stopTablesFor({.controls = false, .softLineEnds = false}),
     stopTablesFor({.controls = false, .softLineEnds = true})},
    {stopTablesFor({.controls = true, .softLineEnds = false}),
     stopTablesFor({.controls = true, .softLineEnds = true})},
};

__attribute__((target("avx2"))) __m256i loadTable(const std::array<std::uint8_t, 32>& table) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(table.data()));
}

__attribute__((target("avx2"))) __m256i stopBitsIn(const std::uint8_t* bytes, __m256i lowTable,
                                                   __m256i highTable) {
    const __m256i group = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
    const __m256i nibbles = _mm256_set1_epi8(0x0F);
    const __m256i low = _mm256_shuffle_epi8(lowTable, _mm256_and_si256(group, nibbles));
    const __m256i high =
        _mm256_shuffle_epi8(highTable, _mm256_and_si256(_mm256_srli_epi16(group, 4), nibbles));
    return _mm256_and_si256(low, high);
}

__attribute__((target("avx2"))) std::size_t plainGroupsEndByAvx2(std::span<const std::uint8_t> text,
                                                                 std::size_t from, Stops stops) {
    constexpr std::size_t stride = 128;
    const StopTables& tables = stopTables[stops.controls][stops.softLineEnds];
    const __m256i low = loadTable(tables.low);
    const __m256i high = loadTable(tables.high);
    for (; from + stride <= text.size(); from += stride) {
        const std::uint8_t* bytes = &text[from];
        const __m256i found = _mm256_or_si256(
            _mm256_or_si256(stopBitsIn(bytes, low, high), stopBitsIn(bytes + 32, low, high)),
            _mm256_or_si256(stopBitsIn(bytes + 64, low, high), stopBitsIn(bytes + 96, low, high)));
        if (_mm256_testz_si256(found, found) == 0) {
            break;
        }
    }
    return plainGroupsEnd(text, from, stops);
}

#endif

// Portable: the positions of each byte as bits, counted.
std::size_t countGroupsByBits(std::span<const std::uint8_t> text, Stops stops,
                              GroupCounts& counts) {
    std::size_t done = 0;
    for (; done + groupSize <= text.size() && !needsALook(&text[done], stops); done += groupSize) {
        const std::uint8_t* group = &text[done];
        const std::uint32_t crs = positionsOf(carriageReturn, group);
        const std::uint32_t lfs = positionsOf(lineFeed, group);
        counts.carriageReturns += bitCount(crs);
        counts.lineFeeds += bitCount(lfs);
        counts.crLfs += bitCount(crLfPositions(crs, lfs, counts.afterCarriageReturn));
        counts.tabs += bitCount(positionsOf(tab, group));
        counts.afterCarriageReturn = endsInCarriageReturn(crs);
    }
    return done;
}

#if defined(__SSE2__)

// With SSE2 each byte position keeps its own count of each kind in a byte,
// which a compare adds to (a match is -1); the counts are added up before
// they can overflow, after 255 groups. Turning positions into bits and
// counting them costs several times more without a popcount instruction,
// which SSE2 alone does not have.

constexpr std::size_t groupsPerSum = 255;

// The sum of the sixteen byte counts.
std::uint64_t total(__m128i byteCounts) {
    const __m128i halves = _mm_sad_epu8(byteCounts, _mm_setzero_si128());
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(halves)) +
           static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(halves, 8)));
}

struct ByteCounts {
    __m128i carriageReturns = _mm_setzero_si128();
    __m128i lineFeeds = _mm_setzero_si128();
    __m128i crLfs = _mm_setzero_si128();
    __m128i tabs = _mm_setzero_si128();

    void addTo(GroupCounts& counts) const {
        counts.carriageReturns += total(carriageReturns);
        counts.lineFeeds += total(lineFeeds);
        counts.crLfs += total(crLfs);
        counts.tabs += total(tabs);
    }
};

std::size_t countGroupsBySse2(std::span<const std::uint8_t> text, Stops stops,
                              GroupCounts& counts) {
    // The CRs of the group before, in its last byte.
    __m128i crsBefore =
        counts.afterCarriageReturn ? _mm_slli_si128(repeated(0xFF), 15) : _mm_setzero_si128();
    std::size_t done = 0;
    bool stopped = false;
    while (!stopped && done + groupSize <= text.size()) {
        ByteCounts sums;
        const std::size_t sumEnd = std::min(text.size(), done + groupsPerSum * groupSize);
        for (; done + groupSize <= sumEnd; done += groupSize) {
            const __m128i group = loadGroup(&text[done]);
            if (_mm_movemask_epi8(stopBytes(group, stops)) != 0) {
                stopped = true;
                break;
            }
            const __m128i crs = matches(group, carriageReturn);
            const __m128i lfs = matches(group, lineFeed);
            const __m128i crBeforeEach =
                _mm_or_si128(_mm_slli_si128(crs, 1), _mm_srli_si128(crsBefore, 15));
            sums.carriageReturns = _mm_sub_epi8(sums.carriageReturns, crs);
            sums.lineFeeds = _mm_sub_epi8(sums.lineFeeds, lfs);
            sums.crLfs = _mm_sub_epi8(sums.crLfs, _mm_and_si128(lfs, crBeforeEach));
            sums.tabs = _mm_sub_epi8(sums.tabs, matches(group, tab));
            crsBefore = crs;
        }
        sums.addTo(counts);
    }
    counts.afterCarriageReturn = _mm_movemask_epi8(crsBefore) >> (groupSize - 1) != 0;
    return done;
}

#endif

bool isMsxGraphic(std::uint8_t byte) {
    return byte >= 0x40 && byte <= 0x5F;
}

bool isLetter(std::uint8_t byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
}

// A soft blank, or a word's last letter or punctuation with the bit 7 that
// WordStar sets on it; not C2h-DFh, with which UTF-8 begins a character
// that 8Dh may end.
bool isMarkedWordEnd(std::uint8_t byte) {
    constexpr std::uint8_t softBlank = 0xA0;
    constexpr std::string_view punctuation = ".,;:!?";
    const auto low = static_cast<std::uint8_t>(byte & 0x7F);
    const bool beginsUtf8Pair = byte >= 0xC2 && byte <= 0xDF;
    return byte == softBlank ||
           (byte >= 0x80 && !beginsUtf8Pair &&
            (isLetter(low) || punctuation.find(static_cast<char>(low)) != std::string_view::npos));
}

}  // namespace

std::vector<GroupScanner> groupCounters() {
    std::vector<GroupScanner> counters;
#if defined(__SSE2__)
    counters.push_back(countGroupsBySse2);
#endif
    counters.push_back(countGroupsByBits);
    return counters;
}

std::size_t countGroups(std::span<const std::uint8_t> text, Stops stops, GroupCounts& counts) {
#if defined(__SSE2__)
    return countGroupsBySse2(text, stops, counts);
#else
    return countGroupsByBits(text, stops, counts);
#endif
}

namespace {

using PlainGroupsEnd = std::size_t (*)(std::span<const std::uint8_t> text, std::size_t from,
                                       Stops stops);

std::vector<PlainGroupsEnd> plainGroupsEnds() {
    std::vector<PlainGroupsEnd> ends;
#if defined(RETROTEXT_AVX2_KERNELS)
    if (kernels::canRunAvx2()) {
        ends.push_back(plainGroupsEndByAvx2);
    }
#endif
    ends.push_back(plainGroupsEnd);
    return ends;
}

const PlainGroupsEnd fastestPlainGroupsEnd = plainGroupsEnds().front();

// Once a CR LF has turned up, only the bytes to stop at are looked for, and
// whether a CR came last, or a CR or an LF came at all, matters no more.
// What the groups show is kept in locals, which stay in registers.
std::size_t skimGroupsThen(PlainGroupsEnd plainEnd, std::span<const std::uint8_t> text, Stops stops,
                           GroupCounts& counts) {
    std::size_t done = 0;
    bool crLf = counts.crLfs != 0;
    bool afterCarriageReturn = counts.afterCarriageReturn;
    std::uint32_t crsSeen = 0;
    std::uint32_t lfsSeen = 0;
    for (; !crLf && done + groupSize <= text.size() && !needsALook(&text[done], stops);
         done += groupSize) {
        const std::uint32_t crs = positionsOf(carriageReturn, &text[done]);
        const std::uint32_t lfs = positionsOf(lineFeed, &text[done]);
        crLf = crLfPositions(crs, lfs, afterCarriageReturn) != 0;
        crsSeen |= crs;
        lfsSeen |= lfs;
        afterCarriageReturn = endsInCarriageReturn(crs);
    }
    counts.crLfs += crLf && counts.crLfs == 0 ? 1 : 0;
    counts.carriageReturns += crsSeen != 0 ? 1 : 0;
    counts.lineFeeds += lfsSeen != 0 ? 1 : 0;
    counts.afterCarriageReturn = afterCarriageReturn;
    return plainEnd(text, done, stops);
}

template <PlainGroupsEnd plainEnd>
std::size_t skimGroupsWith(std::span<const std::uint8_t> text, Stops stops, GroupCounts& counts) {
    return skimGroupsThen(plainEnd, text, stops, counts);
}

}  // namespace

std::size_t skimGroups(std::span<const std::uint8_t> text, Stops stops, GroupCounts& counts) {
    return skimGroupsThen(fastestPlainGroupsEnd, text, stops, counts);
}

std::vector<GroupScanner> groupSkimmers() {
    std::vector<GroupScanner> skimmers;
#if defined(RETROTEXT_AVX2_KERNELS)
    if (kernels::canRunAvx2()) {
        skimmers.push_back(skimGroupsWith<plainGroupsEndByAvx2>);
    }
#endif
    skimmers.push_back(skimGroupsWith<plainGroupsEnd>);
    return skimmers;
}

void TextScanner::add(std::span<const std::uint8_t> block) {
    if (block.empty()) {
        return;
    }
    keepHead(block);
    if (held_) {
        judgeHeldControl(block[0]);
    }
    if (firstEndMark_) {
        addAfterText(block, size_);
    } else {
        addText(block);
    }
    size_ += block.size();
    lastByte_ = block.back();
}

FormatEvidence TextScanner::evidence() const {
    FormatEvidence evidence;
    evidence.size = size_;
    evidence.firstNul = firstNul_;
    evidence.firstEndMark = firstEndMark_;
    evidence.crLfInText = counts_.crLfs > 0;
    evidence.carriageReturnInText = counts_.carriageReturns > 0;
    evidence.lineFeedInText = counts_.lineFeeds > 0;
    evidence.signatureFinal = headSize_ == head_.size();
    evidence.signature =
        evidence.signatureFinal ? signature_ : binarySignature({head_.data(), headSize_});
    evidence.firstNulPastRecord = firstNulPastRecord_;
    // An MSX graphic prefix that ends the file prefixes nothing.
    evidence.strayControls = strayControls_ + (softLineEnd_ ? 0 : wordStarControls_) +
                             (held_ == msxGraphicPrefix ? 1 : 0);
    evidence.recordPadding = recordPadding_;
    evidence.wordStar = wordStar_;
    return evidence;
}

void TextScanner::keepHead(std::span<const std::uint8_t> block) {
    if (headSize_ == head_.size()) {
        return;
    }
    const std::size_t taken = std::min(block.size(), head_.size() - headSize_);
    std::copy_n(block.begin(), taken, head_.begin() + static_cast<std::ptrdiff_t>(headSize_));
    headSize_ += taken;
    if (headSize_ == head_.size()) {
        signature_ = binarySignature(head_);
    }
}

// A group looked at closely costs up to 16 steps, and only the bytes to stop
// at and a block's last bytes make one.
void TextScanner::addText(std::span<const std::uint8_t> text) {
    std::size_t at = 0;
    while (at < text.size()) {
        at += groups_(text.subspan(at), textStops(), counts_);
        const std::size_t groupEnd = std::min(text.size(), at + groupSize);
        for (; at < groupEnd; ++at) {
            addTextByte(text, at);
            if (firstEndMark_) {
                addAfterText(text.subspan(at + 1), size_ + at + 1);
                return;
            }
        }
    }
}

void TextScanner::addTextByte(std::span<const std::uint8_t> block, std::size_t at) {
    const std::uint8_t byte = block[at];
    switch (byte) {
        case carriageReturn:
            ++counts_.carriageReturns;
            break;
        case lineFeed:
            ++counts_.lineFeeds;
            counts_.crLfs += counts_.afterCarriageReturn ? 1 : 0;
            break;
        case tab:
            ++counts_.tabs;
            break;
        case nul:
            firstNul_ = firstNul_.value_or(size_ + at);
            break;
        case endMark:
            firstEndMark_ = size_ + at;
            break;
        default:
            judgeControl(block, at);
            break;
    }
    counts_.afterCarriageReturn = byte == carriageReturn;
}

// After the text, only what tells a binary file: stray control bytes, and
// NULs, which pad the end mark's record and make the file binary past it.
// Once a NUL makes it binary wherever its text ends, nothing is left to look
// for.
void TextScanner::addAfterText(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
    std::size_t at = 0;
    while (at < bytes.size() && !binaryWhereverTextEnds()) {
        at = fastestPlainGroupsEnd(bytes, at, {.controls = true, .softLineEnds = !softLineEnd_});
        const std::size_t groupEnd = std::min(bytes.size(), at + groupSize);
        for (; at < groupEnd && !binaryWhereverTextEnds(); ++at) {
            addAfterTextByte(bytes, at, offset + at);
        }
    }
}

void TextScanner::addAfterTextByte(std::span<const std::uint8_t> block, std::size_t at,
                                   std::uint64_t offset) {
    const std::uint8_t byte = block[at];
    if (byte != nul && byte != endMark) {
        judgeControl(block, at);
        return;
    }
    if (byte == nul) {
        firstNul_ = firstNul_.value_or(offset);
    }
    if (offset < recordEnd()) {
        ++recordPadding_;
    } else if (byte == nul) {
        firstNulPastRecord_ = offset;
    }
}

// Once a NUL makes the file binary, what control bytes it holds matters no
// more, and they are not counted, as the groups that go fast are not.
void TextScanner::judgeControl(std::span<const std::uint8_t> block, std::size_t at) {
    if (binaryWhereverTextEnds()) {
        return;
    }
    const std::uint8_t byte = block[at];
    switch (controlKinds[byte]) {
        case ControlKind::none:
            break;
        case ControlKind::stray:
            ++strayControls_;
            break;
        case ControlKind::wordStar:
            ++wordStarControls_;
            wordStar_.printControls += firstEndMark_ ? 0 : 1;
            break;
        case ControlKind::nextTells: {
            const std::uint8_t before = at > 0 ? block[at - 1] : lastByte_;
            if (at + 1 < block.size()) {
                judgeControlBefore(byte, before, block[at + 1]);
            } else {
                held_ = byte;
                beforeHeld_ = before;
            }
            break;
        }
    }
}

void TextScanner::judgeHeldControl(std::uint8_t next) {
    judgeControlBefore(*held_, beforeHeld_, next);
    held_.reset();
}

// Soft line ends are counted in the text alone, every one until they
// settle the question, since the scanner stops at each 8Dh there till then.
void TextScanner::judgeControlBefore(std::uint8_t control, std::uint8_t before, std::uint8_t next) {
    if (control == msxGraphicPrefix) {
        strayControls_ += isMsxGraphic(next) ? 0 : 1;
    } else if (next == lineFeed) {
        softLineEnd_ = true;
        if (!firstEndMark_ && !wordStar_.settled()) {
            ++wordStar_.softLineEnds;
            wordStar_.markedSoftLineEnds += isMarkedWordEnd(before) ? 1 : 0;
        }
    }
}

// Before a NUL: every byte that may tell a binary file or a WordStar
// document. After one, which makes it binary, only the end mark, which ends
// the text that line ends are counted in.
Stops TextScanner::textStops() const {
    return {.controls = !firstNul_, .softLineEnds = !firstNul_ && !wordStar_.settled()};
}

bool TextScanner::binaryWhereverTextEnds() const {
    return inText(firstNul_, firstEndMark_) || firstNulPastRecord_;
}

std::uint64_t TextScanner::recordEnd() const {
    constexpr std::uint64_t recordSize = CpmRecordFilter::recordSize;
    return (*firstEndMark_ / recordSize + 1) * recordSize;
}

}  // namespace retrotext::scan
