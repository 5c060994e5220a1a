#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "formats/binary_signatures.h"
#include "formats/format_evidence.h"

// The way through a file that surveys and detection share: whole groups of
// 16 bytes go to a fast group scanner up to the first group that holds a
// byte to stop at; that group goes a byte at a time, after which the scanner
// takes over again. Before the first end mark the scanner counts line ends
// and tabs; after it, only the evidence of binary bytes is looked for.
namespace retrotext::scan {

// What the text scanned so far holds.
struct GroupCounts {
    std::uint64_t carriageReturns = 0;
    std::uint64_t lineFeeds = 0;
    std::uint64_t crLfs = 0;  // the line feeds right after a carriage return
    std::uint64_t tabs = 0;
    bool afterCarriageReturn = false;  // the last byte scanned was a CR
};

// The bytes that make a group need a closer look: the end mark always.
struct Stops {
    // Every control byte but TAB, LF and CR (so NUL and the end mark too),
    // while the file may yet be text.
    bool controls = true;
    // 8Dh, which begins a WordStar soft line end.
    bool softLineEnds = true;
};

// Scans the groups from the start of `text` up to the first one that holds
// a byte to stop at; returns the bytes scanned, a multiple of 16.
using GroupScanner = std::size_t (*)(std::span<const std::uint8_t> text, Stops stops,
                                     GroupCounts& counts);

// Counts all of GroupCounts.
std::size_t countGroups(std::span<const std::uint8_t> text, Stops stops, GroupCounts& counts);
// Only finds whether there is a CR LF, a CR and an LF: crLfs stays 0 until
// the first CR LF, carriageReturns and lineFeeds are 0 until the first of
// each (and not counted), and nothing else is counted.
std::size_t skimGroups(std::span<const std::uint8_t> text, Stops stops, GroupCounts& counts);

// Every counter that this build can run, the fastest first (the one that
// countGroups() uses) and the portable one last, so that tests can hold each
// of them to the definition.
std::vector<GroupScanner> groupCounters();
// The same for skimGroups().
std::vector<GroupScanner> groupSkimmers();

// A file, fed a block at a time, through a group scanner as above.
class TextScanner {
public:
    explicit TextScanner(GroupScanner groups) : groups_(groups) {}

    void add(std::span<const std::uint8_t> block);

    FormatEvidence evidence() const;
    // All exact with countGroups(); with skimGroups(), only whether crLfs,
    // carriageReturns and lineFeeds are 0 tells anything.
    const GroupCounts& counts() const { return counts_; }
    std::optional<std::uint64_t> firstEndMark() const { return firstEndMark_; }

private:
    void keepHead(std::span<const std::uint8_t> block);
    void addText(std::span<const std::uint8_t> text);
    void addTextByte(std::span<const std::uint8_t> block, std::size_t at);
    void addAfterText(std::span<const std::uint8_t> bytes, std::uint64_t offset);
    void addAfterTextByte(std::span<const std::uint8_t> block, std::size_t at,
                          std::uint64_t offset);
    void judgeControl(std::span<const std::uint8_t> block, std::size_t at);
    void judgeHeldControl(std::uint8_t next);
    void judgeControlBefore(std::uint8_t control, std::uint8_t before, std::uint8_t next);
    Stops textStops() const;
    bool binaryWhereverTextEnds() const;
    std::uint64_t recordEnd() const;

    GroupScanner groups_;
    std::uint64_t size_ = 0;
    GroupCounts counts_;
    std::optional<std::uint64_t> firstNul_;
    std::optional<std::uint64_t> firstEndMark_;
    std::optional<std::uint64_t> firstNulPastRecord_;
    std::uint64_t strayControls_ = 0;
    std::uint64_t wordStarControls_ = 0;
    bool softLineEnd_ = false;
    WordStarMarks wordStar_;
    std::uint64_t recordPadding_ = 0;
    // A control byte that the next one tells the meaning of (01h, 8Dh), as
    // the last of a block, and the byte before it.
    std::optional<std::uint8_t> held_;
    std::uint8_t beforeHeld_ = 0;
    std::uint8_t lastByte_ = 0;  // of the blocks so far
    std::array<std::uint8_t, signatureSpan> head_{};
    std::size_t headSize_ = 0;
    std::optional<std::string_view> signature_;  // once the head is whole
};

}  // namespace retrotext::scan
