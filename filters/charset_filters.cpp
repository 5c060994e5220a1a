/*
 * Converts text between an old character set and UTF-8, one filter for each direction. step()
 * takes a single byte and keeps the full rules; convertBlock() hurries over runs that need no
 * decision and leaves the rest to step(). Both work on the same state, so a character split
 * between two blocks carries on in the second. What has no counterpart is replaced by the
 * substitute and counted, or, without a substitute, recorded as a failure that stops the run.
 * start() clears the state before a run, and finish() hands over what is still held at its end.
 */
#include "filters/charset_filters.h"

#include <cassert>

#include "filters/fast_path.h"

namespace retrotext {

namespace {

FilterStep bytesOf(const EncodedCharacter& encoded) {
    return encoded.count == 1 ? FilterStep::of(encoded.bytes[0])
                              : FilterStep::of(encoded.bytes[0], encoded.bytes[1]);
}

// One step's bytes, then another's: together within a step's capacity.
FilterStep joined(const FilterStep& first, const FilterStep& second) {
    assert(first.count + second.count <= FilterStep::capacity && first.blanks == 0);
    // Starting from the second step keeps its stop and blanks. Its bytes are then placed behind
    // the first's: after a first step of one byte, they begin at index 1. The OR needs those
    // places in the first word to be zero.
    FilterStep both = second;
    both.word = first.word;
    const FilterStep::Bytes more = second.bytes();
    for (std::size_t k = 0; k < second.count; ++k) {
        both.word |= FilterStep::placed(more[k], first.count + k);
    }
    both.count = static_cast<std::uint8_t>(first.count + second.count);
    return both;
}

}  // namespace

FilterStep utf8Of(char32_t c) {
    // Surrogates and values past 10FFFFh have no UTF-8 form, so callers must not pass them.
    assert(c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF));
    const auto byte = [](char32_t bits) { return static_cast<std::uint8_t>(bits); };
    if (c < 0x80) {
        return FilterStep::of(byte(c));
    }
    if (c < 0x800) {
        // For example, E9h gives C0h | 3 = C3h and 80h | 29h = A9h.
        return FilterStep::of(byte(0xC0 | c >> 6), byte(0x80 | (c & 0x3F)));
    }
    if (c < 0x10000) {
        return FilterStep::of(byte(0xE0 | c >> 12), byte(0x80 | (c >> 6 & 0x3F)),
                              byte(0x80 | (c & 0x3F)));
    }
    return FilterStep::of(byte(0xF0 | c >> 18), byte(0x80 | (c >> 12 & 0x3F)),
                          byte(0x80 | (c >> 6 & 0x3F)), byte(0x80 | (c & 0x3F)));
}

// Moves the position past the first count bytes of a group, each taken as one column. All 16 bytes
// are read whatever count is, so they must be readable; the mask then drops line feeds beyond
// count, and a count of 0 changes nothing.
void TextPosition::passGroup(const std::uint8_t* group, std::size_t count) {
    const std::uint32_t lineFeeds =
        fastpath::positionsOf(lineFeed, group) & ((std::uint32_t{1} << count) - 1);
    offset += count;
    if (lineFeeds == 0) {
        column += count;
        return;
    }
    line += fastpath::positionCount(lineFeeds);
    const auto lastLineFeed = static_cast<std::size_t>(31 - std::countl_zero(lineFeeds));
    // Columns start at 1. With 16 bytes and the last line feed at index 4, 11 bytes follow it and
    // the next one stands in column 12; a line feed at index 15 leaves column 1.
    column = count - lastLineFeed;
}

// Sorts the 256 bytes once, so that the block methods can tell by a few comparisons which bytes of
// a group may be copied, which go through the byte table and which need step().
CharsetDecodeFilter::CharsetDecodeFilter(const CharsetTable& table,
                                         std::optional<char32_t> substitute)
    : table_(table) {
    for (std::size_t byte = 0; byte < 256; ++byte) {
        const auto value = static_cast<std::uint8_t>(byte);
        const char32_t c = table.characterOfByte[byte];
        // A byte without a character keeps an entry of count 0, which is how step() recognises it.
        if (c != noCodePoint) {
            utf8OfByte_[byte] = utf8Of(c);
        }
        standsForItself_[byte] =
            byte < 0x80 && c == byte && !(table.hasGraphics && value == graphicPrefix);
        // Only bytes below 80h are listed, since remappedPositions() marks the higher ones by
        // their top bit.
        if (byte < 0x80 && c != byte) {
            remapped_.push_back(value);
        }
        // These bytes cannot be settled by the table alone: one may fail or be substituted, and
        // what the graphic prefix means depends on the byte after it.
        if (c == noCodePoint || (table.hasGraphics && value == graphicPrefix)) {
            stepped_.push_back(value);
        }
    }
    for (std::size_t k = 0; k < graphicCount; ++k) {
        if (table.hasGraphics) {
            utf8OfGraphic_[k] = utf8Of(table.characterOfGraphic[k]);
        }
    }
    if (substitute) {
        substitute_ = utf8Of(*substitute);
    }
    // With both lists empty no byte can fail or be held, which is what lets convertBlock() take
    // writeEveryByte() and skip positions.
    if (stepped_.empty() && remapped_.empty()) {
        highByteUtf8_ = kernels::highByteUtf8Of(std::span(utf8OfByte_).subspan<0x80>());
    }
}

void CharsetDecodeFilter::start() {
    position_ = {};
    graphicPending_ = false;
    carried_.reset();
    failure_.reset();
    notes_ = {};
}

// Puts the one byte that may be waiting ahead of a character: the graphic prefix in before, or the
// byte carried over from the last step. The two cannot occur together, because the step that holds
// a prefix also writes out any carried byte.
FilterStep CharsetDecodeFilter::written(std::optional<std::uint8_t> before,
                                        const FilterStep& character) {
    assert(!(before && carried_));
    const std::optional<std::uint8_t> first = before ? before : carried_;
    carried_.reset();
    if (!first) {
        return character;
    }
    if (character.count < FilterStep::capacity) {
        return joined(FilterStep::of(*first), character);
    }
    // One byte and a character of four make five, one more than a step holds. With 01h waiting and
    // F0h 9Fh 98h 80h to write, this step gives 01h F0h 9Fh 98h, and 80h is carried to the next
    // step or to finish().
    const FilterStep::Bytes bytes = character.bytes();
    carried_ = bytes[3];
    return FilterStep::of(*first, bytes[0], bytes[1], bytes[2]);
}

FilterStep CharsetDecodeFilter::withoutCharacter(std::uint8_t byte,
                                                 std::optional<std::uint8_t> before) {
    if (!substitute_) {
        // Taken before the position passes the byte, so that the failure points at the byte
        // itself.
        failure_ = position_.failure(FilterFailure::Kind::noCharacter, byte);
        // What came before goes out whole, as far as it goes.
        FilterStep earlier = written(before, FilterStep::nothing());
        earlier.stop = true;
        return earlier;
    }
    ++notes_.substitutions;
    position_.pass(byte, true);
    return written(before, *substitute_);
}

// A graphic prefix writes nothing for itself at first; the next byte decides. If that byte
// completes a graphic, the pair gives one character, otherwise the prefix is written as 01h ahead
// of whatever the byte gives.
FilterStep CharsetDecodeFilter::step(std::uint8_t byte) {
    std::optional<std::uint8_t> before;
    if (graphicPending_) {
        graphicPending_ = false;
        if (isGraphicSecond(byte)) {
            // The pair counts as one character, whose column was taken when the prefix passed.
            position_.pass(byte, false);
            return written(std::nullopt, utf8OfGraphic_[byte - firstGraphic]);
        }
        before = graphicPrefix;
    }
    if (table_.hasGraphics && byte == graphicPrefix) {
        position_.pass(byte, true);
        // A second prefix in a row lands here with the first in before: 01h 01h writes one 01h and
        // holds the other. This also empties carried_ before the new prefix is held.
        const FilterStep flushed = written(before, FilterStep::nothing());
        graphicPending_ = true;
        return flushed;
    }
    const FilterStep& character = utf8OfByte_[byte];
    if (character.count == 0) {
        return withoutCharacter(byte, before);
    }
    position_.pass(byte, true);
    return written(before, character);
}

std::uint32_t CharsetDecodeFilter::remappedPositions(const std::uint8_t* group) const {
    // Marks the bytes that must not be copied as they are. Bytes that need step() may be marked
    // too; convertBlock() cuts the mask off before the first of them.
    std::uint32_t positions = fastpath::positionsAbove7F(group);
    for (std::uint8_t byte : remapped_) {
        positions |= fastpath::positionsOf(byte, group);
    }
    return positions;
}

std::uint32_t CharsetDecodeFilter::steppedPositions(const std::uint8_t* group) const {
    std::uint32_t positions = 0;
    for (std::uint8_t byte : stepped_) {
        positions |= fastpath::positionsOf(byte, group);
    }
    return positions;
}

// Bytes through the byte table, each written as its whole word and the
// next put after as many of its bytes as are its character's: no branch.
std::size_t CharsetDecodeFilter::writeMapped(const std::uint8_t* bytes, std::size_t count,
                                             std::uint8_t* out) const {
    std::size_t written = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const FilterStep& character = utf8OfByte_[bytes[k]];
        // Four bytes are stored whatever the count, so stray bytes can follow the last character.
        // The output needs room for them, and the next write covers them.
        std::memcpy(out + written, &character.word, FilterStep::capacity);
        written += character.count;
    }
    return written;
}

// The first `plain` bytes of a group through the byte table, where `mapped`
// says which are not themselves: the runs of those that are copied whole
// where they are few, and there are 16 more bytes to read past the group.
std::size_t CharsetDecodeFilter::writeGroup(const std::uint8_t* group, std::size_t plain,
                                            std::uint32_t mapped, bool mayReadAhead,
                                            std::uint8_t* out) const {
    constexpr unsigned fewMapped = 6;
    if (mapped == 0) {
        // Copies 16 bytes even where plain is smaller; only plain of them count, and later output
        // overwrites the rest.
        fastpath::copyGroup(out, group);
        return plain;
    }
    // The copies below read 16 bytes from anywhere up to the group's end, hence the need for 16
    // more input bytes. With many mapped bytes the runs are too short to be worth a copy each.
    if (!mayReadAhead || fastpath::positionCount(mapped) > fewMapped) {
        return writeMapped(group, plain, out);
    }
    std::size_t written = 0;
    std::size_t from = 0;
    // Takes the marked bytes from the lowest up, clearing one bit a turn. With only index 3 marked
    // and its character two bytes long, the run adds 3 and the character 2, and from becomes 4;
    // the last copy then brings the total to 5 + 16 - 4 = 17.
    for (; mapped != 0; mapped &= mapped - 1) {
        const std::size_t at = fastpath::lowestPosition(mapped);
        fastpath::copyGroup(out + written, group + from);
        written += at - from;
        written += writeMapped(group + at, 1, out + written);
        from = at + 1;
    }
    fastpath::copyGroup(out + written, group + from);
    return written + plain - from;
}

// A set whose every byte has its character and whose ASCII is itself (no
// graphics either) cannot fail, so no position is kept: a vector kernel
// takes what it can, then 8 ASCII bytes at a time are copied whole, the rest
// go through the byte table.
std::size_t CharsetDecodeFilter::writeEveryByte(std::span<const std::uint8_t> in,
                                                std::uint8_t* out) const {
    constexpr std::size_t wordSize = sizeof(std::uint64_t);
    constexpr std::uint64_t highBits = 0x8080808080808080;
    // Without a kernel table the progress is zero and the loops below do all the work.
    const kernels::Progress done =
        highByteUtf8_ ? kernels::decodeEveryByte(in, *highByteUtf8_, out) : kernels::Progress{};
    std::size_t i = done.consumed;
    std::size_t written = done.produced;
    for (; in.size() - i >= wordSize; i += wordSize) {
        std::uint64_t word = 0;
        std::memcpy(&word, in.data() + i, wordSize);
        // A clear top bit in all eight bytes means ASCII throughout. The test does not depend on
        // byte order, and the word is stored just as it was loaded.
        if ((word & highBits) == 0) {
            std::memcpy(out + written, &word, wordSize);
            written += wordSize;
        } else {
            written += writeMapped(in.data() + i, wordSize, out + written);
        }
    }
    return written + writeMapped(in.data() + i, in.size() - i, out + written);
}

// Groups of 16 bytes that hold no byte to step over go through the byte
// table, or are copied whole where every byte is itself; the rest, and
// whatever follows a held byte, through step().
BlockResult CharsetDecodeFilter::convertBlock(std::span<const std::uint8_t> in, std::uint8_t* out) {
    // Such a set has nothing to hold between steps either, so the whole block is always consumed.
    if (stepped_.empty() && remapped_.empty()) {
        return {in.size(), writeEveryByte(in, out), false};
    }
    std::size_t i = 0;
    std::size_t written = 0;
    // Kept here, not in the member, which every byte written to out might
    // change as far as the compiler knows.
    TextPosition position = position_;
    while (i < in.size()) {
        // A held byte has to go out before anything else, and only step() knows how, so the group
        // path waits until nothing is held. Fewer than 16 remaining bytes also go one at a time,
        // as a group is read whole.
        if (!holding() && in.size() - i >= fastpath::groupSize) {
            const std::uint8_t* group = in.data() + i;
            const std::uint32_t stepped = steppedPositions(group);
            const std::size_t plain =
                stepped == 0 ? fastpath::groupSize : fastpath::lowestPosition(stepped);
            // Keeps the marks below the first byte that needs step(): plain 3 gives the mask 7,
            // and plain 16 gives FFFFh.
            const std::uint32_t plainBits = (std::uint32_t{1} << plain) - 1;
            const bool mayReadAhead = in.size() - i >= 2 * fastpath::groupSize;
            written += writeGroup(group, plain, remappedPositions(group) & plainBits, mayReadAhead,
                                  out + written);
            position.passGroup(group, plain);
            i += plain;
            // A shorter run ended at a byte that needs step(), and in[i] is now that byte.
            if (plain == fastpath::groupSize) {
                continue;
            }
        }
        // step() reads and moves the member, so the local copy is stored before the call and
        // fetched again after it.
        position_ = position;
        const FilterStep step = CharsetDecodeFilter::step(in[i]);
        position = position_;
        written += step.writeTo(out + written);
        ++i;
        if (step.stop) {
            // The count includes the byte that stopped the run, since i has already moved past it.
            return {i, written, true};
        }
    }
    position_ = position;
    return {in.size(), written, false};
}

// Answers whether the whole block would come out unchanged, so that it need not be converted. It
// is all or nothing: the position moves on a copy, stored only on success, so after false the same
// block can still go through convertBlock().
bool CharsetDecodeFilter::passAsItIs(std::span<const std::uint8_t> in) {
    if (holding() || in.empty()) {
        return false;
    }
    TextPosition after = position_;
    std::size_t i = 0;
    for (; in.size() - i >= fastpath::groupSize; i += fastpath::groupSize) {
        const std::uint8_t* group = in.data() + i;
        if ((remappedPositions(group) | steppedPositions(group)) != 0) {
            return false;
        }
        after.passGroup(group, fastpath::groupSize);
    }
    for (; i < in.size(); ++i) {
        if (!standsForItself_[in[i]]) {
            return false;
        }
        after.pass(in[i], true);
    }
    position_ = after;
    return true;
}

// A prefix at the very end has no second byte and goes out as itself. After a failure nothing is
// left to write, since the failing step already wrote what was waiting.
FilterTrailer CharsetDecodeFilter::finish() {
    FilterTrailer trailer;
    if (failure_) {
        return trailer;
    }
    if (graphicPending_) {
        trailer.bytes[trailer.count++] = graphicPrefix;
    } else if (carried_) {
        trailer.bytes[trailer.count++] = *carried_;
    }
    graphicPending_ = false;
    carried_.reset();
    return trailer;
}

// Lays the set's characters out in pages of 256 for encodeAtOnce(). pageOf_ gives a page's number
// counted from 1, so that 0 can mean no page; characters above FFFFh are left to the lookup in
// encoded().
CharsetEncodeFilter::CharsetEncodeFilter(const CharsetTable& table,
                                         std::optional<char32_t> substitute)
    : table_(table) {
    for (const EncodedCharacter& character : table.encoding) {
        if (character.codePoint > 0xFFFF) {
            continue;
        }
        std::uint8_t& page = pageOf_[character.codePoint >> 8];
        // The reference points into pageOf_, so it stays valid while pages_ grows.
        if (page == 0) {
            pages_.emplace_back();
            page = static_cast<std::uint8_t>(pages_.size());
        }
        // The first byte sits in the low half: a character written 01h 41h is stored as 4101h. An
        // entry of 0 means that there is no character.
        pages_[page - 1u][character.codePoint & 0xFF] = static_cast<PageEntry>(
            character.bytes[0] | (character.count == 2 ? character.bytes[1] << 8 : 0));
    }
    if (substitute) {
        const EncodedCharacter* encoded = encodingOf(table, *substitute);
        // A substitute from 80h up must itself be in the set.
        assert(*substitute < 0x80 || encoded != nullptr);
        substitute_ = *substitute < 0x80 ? FilterStep::of(static_cast<std::uint8_t>(*substitute))
                                         : bytesOf(*encoded);
    }
}

// needed_ at 0 says that the next byte starts a character; startCharacter() then sets the code
// point and the limits anew.
void CharsetEncodeFilter::start() {
    position_ = {};
    needed_ = 0;
    failure_.reset();
    notes_ = {};
}

FilterStep CharsetEncodeFilter::substituted(FilterFailure::Kind kind, char32_t value) {
    if (!substitute_) {
        // Points at the character's first byte, even when the fault shows only at a later one.
        failure_ = characterStart_.failure(kind, value);
        return FilterStep::stopHere();
    }
    ++notes_.substitutions;
    return *substitute_;
}

// The lead bytes of UTF-8 and what the first continuation byte after each may
// be, so that every code point has one form only.
FilterStep CharsetEncodeFilter::startCharacter(std::uint8_t byte) {
    // Saved before the byte is passed, because failures and the byte order mark test refer to
    // where the character begins.
    characterStart_ = position_;
    firstByte_ = byte;
    position_.pass(byte, true);
    lowest_ = 0x80;
    highest_ = 0xBF;
    if (byte < 0x80) {
        return FilterStep::of(byte);
    }
    // C0h and C1h are left out: they could only begin a longer form of a character below 80h.
    if (byte >= 0xC2 && byte <= 0xDF) {
        needed_ = 1;
        codePoint_ = byte & 0x1Fu;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        needed_ = 2;
        codePoint_ = byte & 0x0Fu;
        // After E0h, a second byte below A0h would give a code point under 800h, which two bytes
        // can hold. After EDh, one above 9Fh would give a surrogate.
        lowest_ = byte == 0xE0 ? 0xA0 : 0x80;
        highest_ = byte == 0xED ? 0x9F : 0xBF;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        needed_ = 3;
        codePoint_ = byte & 0x07u;
        // The same for four bytes: F0h needs 90h or more to reach 10000h, and F4h at most 8Fh to
        // stay within 10FFFFh.
        lowest_ = byte == 0xF0 ? 0x90 : 0x80;
        highest_ = byte == 0xF4 ? 0x8F : 0xBF;
    } else {
        // needed_ is still 0 here, so after a substitute the next byte starts afresh.
        return substituted(FilterFailure::Kind::invalidUtf8, byte);
    }
    return FilterStep::nothing();
}

FilterStep CharsetEncodeFilter::encoded(char32_t codePoint) {
    constexpr char32_t byteOrderMark = 0xFEFF;
    // Only a mark at the very start of the text is dropped, and it takes no column. Elsewhere the
    // same code point is looked up like any other.
    if (codePoint == byteOrderMark && characterStart_.offset == 0) {
        notes_.byteOrderMarkDropped = true;
        position_.column = characterStart_.column;
        return FilterStep::nothing();
    }
    const EncodedCharacter* found = encodingOf(table_, codePoint);
    return found != nullptr ? bytesOf(*found) : substituted(FilterFailure::Kind::noByte, codePoint);
}

FilterStep CharsetEncodeFilter::step(std::uint8_t byte) {
    if (needed_ == 0) {
        return startCharacter(byte);
    }
    if (byte >= lowest_ && byte <= highest_) {
        position_.pass(byte, false);
        // Each continuation byte adds six bits: E2h 96h 92h goes from 2 to 96h to 2592h. The
        // narrower limits apply to the first one only.
        codePoint_ = codePoint_ << 6 | (byte & 0x3Fu);
        lowest_ = 0x80;
        highest_ = 0xBF;
        return --needed_ == 0 ? encoded(codePoint_) : FilterStep::nothing();
    }
    // The character was cut short before this byte, which starts another.
    needed_ = 0;
    // The whole broken piece gets one substitute: with "?" as the substitute, E2h 41h becomes
    // "?A". This has to come before startCharacter(), which overwrites firstByte_ and
    // characterStart_.
    const FilterStep cutShort = substituted(FilterFailure::Kind::invalidUtf8, firstByte_);
    // The two parts fit in one step, since a substitute and what startCharacter() returns are at
    // most two bytes each.
    return cutShort.stop ? cutShort : joined(cutShort, startCharacter(byte));
}

CharsetEncodeFilter::PageEntry CharsetEncodeFilter::pageEntryOf(char32_t codePoint) const {
    const std::uint8_t page = pageOf_[(codePoint >> 8) & 0xFF];
    return codePoint > 0xFFFF || page == 0 ? PageEntry{0} : pages_[page - 1u][codePoint & 0xFF];
}

// Encodes one character of two or three bytes and returns its length. On 0 nothing has been
// written or moved, and the caller gives the same bytes to step(), which settles failures,
// substitutes and characters cut by the block's end. The input must not be empty.
std::size_t CharsetEncodeFilter::encodeAtOnce(std::span<const std::uint8_t> in, std::uint8_t* out,
                                              std::size_t& written, TextPosition& position) const {
    const auto isContinuation = [&](std::size_t k) {
        return k < in.size() && (in[k] & 0xC0) == 0x80;
    };
    const std::uint8_t first = in[0];
    char32_t codePoint = 0;
    std::size_t length = 0;
    if (first >= 0xC2 && first <= 0xDF && isContinuation(1)) {
        codePoint = (first & 0x1Fu) << 6 | (in[1] & 0x3Fu);
        length = 2;
    } else if (first >= 0xE0 && first <= 0xEF && isContinuation(1) && isContinuation(2)) {
        codePoint = (first & 0x0Fu) << 12 | (in[1] & 0x3Fu) << 6 | (in[2] & 0x3Fu);
        length = 3;
    }
    // Overlong forms, surrogates and byte order marks are step()'s to tell.
    constexpr char32_t byteOrderMark = 0xFEFF;
    if (length == 0 || codePoint < 0x80 || (length == 3 && codePoint < 0x800) ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint == byteOrderMark) {
        return 0;
    }
    const PageEntry entry = pageEntryOf(codePoint);
    if (entry == 0) {
        return 0;
    }
    // Both halves are stored without a test, so one spare byte of room is needed; after a
    // single-byte character the next write covers the second.
    out[written] = static_cast<std::uint8_t>(entry);
    out[written + 1] = static_cast<std::uint8_t>(entry >> 8);
    written += entry > 0xFF ? 2 : 1;
    position.column += 1;
    position.offset += length;
    return length;
}

// Groups of 16 ASCII bytes are copied whole; a character of two or three
// bytes is written at once where it can be, else it goes through step().
BlockResult CharsetEncodeFilter::convertBlock(std::span<const std::uint8_t> in, std::uint8_t* out) {
    std::size_t i = 0;
    std::size_t written = 0;
    // Kept here, not in the member, which every byte written to out might
    // change as far as the compiler knows.
    TextPosition position = position_;
    while (i < in.size()) {
        if (needed_ == 0 && in.size() - i >= fastpath::groupSize) {
            const std::uint8_t* group = in.data() + i;
            const std::uint32_t beyond = fastpath::positionsAbove7F(group);
            const std::size_t ascii =
                beyond == 0 ? fastpath::groupSize : fastpath::lowestPosition(beyond);
            // All 16 bytes are copied, but only those before the first byte above 7Fh count.
            fastpath::copyGroup(out + written, group);
            written += ascii;
            position.passGroup(group, ascii);
            i += ascii;
            if (ascii == fastpath::groupSize) {
                continue;
            }
        }
        if (needed_ == 0) {
            std::size_t took = 0;
            // Stays here for a run of characters beyond ASCII, until an ASCII byte, the block's
            // end or a character that needs step().
            while (i < in.size() && in[i] >= 0x80 &&
                   (took = encodeAtOnce(in.subspan(i), out, written, position)) != 0) {
                i += took;
            }
            if (i == in.size()) {
                break;
            }
            // Back to copying groups; the ASCII byte at i makes sure that the next group takes at
            // least one byte.
            if (in[i] < 0x80 && in.size() - i >= fastpath::groupSize) {
                continue;
            }
        }
        position_ = position;
        const FilterStep step = CharsetEncodeFilter::step(in[i]);
        position = position_;
        written += step.writeTo(out + written);
        ++i;
        if (step.stop) {
            return {i, written, true};
        }
    }
    // A character still open stays in needed_ and codePoint_, and the next block goes on with it
    // through step().
    position_ = position;
    return {in.size(), written, false};
}

bool CharsetEncodeFilter::passAsItIs(std::span<const std::uint8_t> in) {
    // An open character rules this out even before plain ASCII, because step() must first deal
    // with the piece cut short.
    if (needed_ != 0 || in.empty()) {
        return false;
    }
    TextPosition after = position_;
    std::size_t i = 0;
    for (; in.size() - i >= fastpath::groupSize; i += fastpath::groupSize) {
        if (fastpath::positionsAbove7F(in.data() + i) != 0) {
            return false;
        }
        after.passGroup(in.data() + i, fastpath::groupSize);
    }
    for (; i < in.size(); ++i) {
        if (in[i] >= 0x80) {
            return false;
        }
        after.pass(in[i], true);
    }
    position_ = after;
    return true;
}

// Text that ends inside a character gets one substitute for the piece. Without a substitute the
// trailer is empty and the failure is recorded here, after the last step.
FilterTrailer CharsetEncodeFilter::finish() {
    FilterTrailer trailer;
    if (failure_ || needed_ == 0) {
        return trailer;
    }
    needed_ = 0;
    const FilterStep cutShort = substituted(FilterFailure::Kind::invalidUtf8, firstByte_);
    const FilterStep::Bytes bytes = cutShort.bytes();
    std::copy(bytes.begin(), bytes.begin() + cutShort.count, trailer.bytes.begin());
    trailer.count = cutShort.count;
    return trailer;
}

}  // namespace retrotext
