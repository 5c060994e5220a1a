#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "formats/format_evidence.h"

// The way through a file that surveys and detection share: whole groups of
// 16 bytes of text go to a fast group scanner, up to the first group that
// holds an end mark or the first NUL; that group goes a byte at a time, after
// which the scanner takes over again; after the text, only the first NUL is
// looked for.
namespace retrotext::scan {

// What the text scanned so far holds.
struct GroupCounts {
    std::uint64_t carriageReturns = 0;
    std::uint64_t lineFeeds = 0;
    std::uint64_t crLfs = 0;  // the line feeds right after a carriage return
    std::uint64_t tabs = 0;
    bool afterCarriageReturn = false;  // the last byte scanned was a CR
};

// Scans the groups from the start of `text` up to the first one that holds
// an end mark, or a NUL where stopAtNul says so; returns the bytes scanned,
// a multiple of 16.
using GroupScanner = std::size_t (*)(std::span<const std::uint8_t> text, bool stopAtNul,
                                     GroupCounts& counts);

// Counts all of GroupCounts.
std::size_t countGroups(std::span<const std::uint8_t> text, bool stopAtNul, GroupCounts& counts);
// Only finds whether there is a CR LF: crLfs stays 0 until the first one,
// and nothing else is counted.
std::size_t skimGroups(std::span<const std::uint8_t> text, bool stopAtNul, GroupCounts& counts);

// Every counter that this build can run, the fastest first (the one that
// countGroups() uses) and the portable one last, so that tests can hold each
// of them to the definition.
std::vector<GroupScanner> groupCounters();

// A file, fed a block at a time, through a group scanner as above.
class TextScanner {
public:
    explicit TextScanner(GroupScanner groups) : groups_(groups) {}

    void add(std::span<const std::uint8_t> block);

    FormatEvidence evidence() const { return {size_, firstNul_, firstEndMark_, counts_.crLfs > 0}; }
    // All exact with countGroups(); with skimGroups(), only whether crLfs is
    // 0 tells anything.
    const GroupCounts& counts() const { return counts_; }

private:
    void addText(std::span<const std::uint8_t> text);
    void addTextByte(std::uint8_t byte, std::uint64_t offset);
    void findNul(std::span<const std::uint8_t> bytes, std::uint64_t offset);

    GroupScanner groups_;
    std::uint64_t size_ = 0;
    GroupCounts counts_;
    std::optional<std::uint64_t> firstNul_;
    std::optional<std::uint64_t> firstEndMark_;
};

}  // namespace retrotext::scan
