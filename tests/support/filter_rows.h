#pragma once

// Every filter the tests hold to the block-equals-step check and the guard on
// its output room, and that a fuzz target is built for: one row each. CMake
// reads the rows' names from this file (a row's line starts with its quoted
// name), so that a new row is also a new fuzz target, with its corpus in
// tests/fuzz/corpus/NAME.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "filters/filter_kind.h"
#include "support/block_conversion.h"

namespace retrotext::testing {

// Whether output has the shape of the row's format, for the text it was made
// from and the settings the filter was made with.
using IsWellFormed = bool (*)(const std::string& output, const std::string& text,
                              const FilterSettings& settings);

struct FilterRow {
    const char* name;  // of its tests, its fuzz target and its corpus
    std::vector<FilterKind> kinds;
    // Where the row reads a tab width, those the tests try: where its counting
    // may go wrong. The fuzz target takes any width, from the input.
    std::vector<unsigned> tabWidths;
    IsWellFormed isWellFormed;
    FilterSettings settings = {};  // the tab width from tabWidths
};

inline bool hasNo(char c, const std::string& output) {
    return output.find(c) == std::string::npos;
}

// Whole records, the text ended by an end mark and nothing but end marks
// after the first.
inline bool isCpmRecords(const std::string& output) {
    const std::size_t textEnd = output.find('\x1A');
    return output.size() % 128 == 0 && !output.empty() && output.back() == '\x1A' &&
           output.find_first_not_of('\x1A', textEnd) == std::string::npos;
}

inline bool isCpmText(const std::string& output, const std::string&, const FilterSettings&) {
    return isCpmRecords(output) && hasNo('\t', output);
}

inline bool isCpmTextKeepingTabs(const std::string& output, const std::string&,
                                 const FilterSettings&) {
    return isCpmRecords(output);
}

inline bool hasDosLineEnds(const std::string& output, const std::string&, const FilterSettings&) {
    for (std::size_t i = output.find('\n'); i != std::string::npos; i = output.find('\n', i + 1)) {
        if (i == 0 || output[i - 1] != '\r') {
            return false;
        }
    }
    return true;
}

inline bool hasNoEndMark(const std::string& output, const std::string&, const FilterSettings&) {
    return hasNo('\x1A', output);
}

inline bool hasNoCarriageReturn(const std::string& output, const std::string&,
                                const FilterSettings&) {
    return hasNo('\r', output);
}

inline bool hasNoLineFeed(const std::string& output, const std::string&, const FilterSettings&) {
    return hasNo('\n', output);
}

// Every CR followed by an LF.
inline bool hasDosCarriageReturns(const std::string& output, const std::string&,
                                  const FilterSettings&) {
    for (std::size_t i = output.find('\r'); i != std::string::npos; i = output.find('\r', i + 1)) {
        if (i + 1 == output.size() || output[i + 1] != '\n') {
            return false;
        }
    }
    return true;
}

inline bool hasTabsExpandedByColumns(const std::string& output, const std::string& text,
                                     const FilterSettings& settings) {
    return output == expandTabsByColumns(text, settings.tabWidth);
}

// No byte with bit 7 set and no control byte but TAB, LF, FF, CR, the end
// mark and NUL; never longer than the text.
inline bool isPlainOfWordStar(const std::string& output, const std::string& text,
                              const FilterSettings&) {
    static const std::string keptControls("\0\t\n\f\r\x1A", 6);
    const auto isKept = [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 ? byte < 0x80 : keptControls.find(c) != std::string::npos;
    };
    return output.size() <= text.size() && std::all_of(output.begin(), output.end(), isKept);
}

// Tabs expanded and then to cpm: the chain that grows the most.
inline bool isCpmRecordsWithoutTabs(const std::string& output, const std::string&,
                                    const FilterSettings&) {
    return output.size() % 128 == 0 && hasNo('\t', output);
}

inline std::string decoded(const std::string& bytes, const FilterSettings& settings) {
    return referenceConversion(*makeFilter(FilterKind::charsetDecode, settings), bytes);
}

inline std::string encoded(const std::string& utf8, const FilterSettings& settings) {
    return referenceConversion(*makeFilter(FilterKind::charsetEncode, settings), utf8);
}

// UTF-8 that encodes back into the text's first bytes: all of them where
// every byte had a character, else those before the first without.
inline bool encodesBackToText(const std::string& output, const std::string& text,
                              const FilterSettings& settings) {
    const auto encoder = makeFilter(FilterKind::charsetEncode, settings);
    const std::string back = referenceConversion(*encoder, output);
    return !encoder->failure() && text.starts_with(back);
}

inline bool isUtf8WithoutCarriageReturn(const std::string& output, const std::string& text,
                                        const FilterSettings& settings) {
    std::string withoutCarriageReturns = text;
    std::erase(withoutCarriageReturns, '\r');
    return hasNoCarriageReturn(output, text, settings) &&
           encodesBackToText(output, withoutCarriageReturns, settings);
}

// Bytes of the set, of which every one or pair has a character that encodes
// back into it.
inline bool decodesBackToOutput(const std::string& output, const std::string&,
                                const FilterSettings& settings) {
    return encoded(decoded(output, settings), settings) == output;
}

inline const std::vector<FilterRow>& filterRows() {
    static const std::vector<FilterRow> rows = {
        {"cpmRecord", {FilterKind::cpmRecord}, {}, isCpmText},
        {"cpmRecordKeepingTabs", {FilterKind::cpmRecordKeepingTabs}, {}, isCpmTextKeepingTabs},
        {"lfWiden", {FilterKind::lfWiden}, {}, hasDosLineEnds},
        {"endMarkCut", {FilterKind::endMarkCut}, {}, hasNoEndMark},
        {"crStrip", {FilterKind::crStrip}, {}, hasNoCarriageReturn},
        {"crToLf", {FilterKind::crToLf}, {}, hasNoCarriageReturn},
        {"lfToCr", {FilterKind::lfToCr}, {}, hasNoLineFeed},
        {"crWiden", {FilterKind::crWiden}, {}, hasDosCarriageReturns},
        {"tabExpand", {FilterKind::tabExpand}, {1, 3, 8, 16, 80}, hasTabsExpandedByColumns},
        {"tabExpandToCpm",
         {FilterKind::tabExpand, FilterKind::lfWiden, FilterKind::cpmRecordKeepingTabs},
         {3, 8},
         isCpmRecordsWithoutTabs},
        {"wordStarDecode", {FilterKind::wordStarDecode}, {}, isPlainOfWordStar},
        {"decodeCp437",
         {FilterKind::charsetDecode},
         {},
         encodesBackToText,
         {.charset = Charset::cp437}},
        {"encodeCp437",
         {FilterKind::charsetEncode},
         {},
         decodesBackToOutput,
         {.charset = Charset::cp437}},
        {"decodeMsxJp",
         {FilterKind::charsetDecode},
         {},
         encodesBackToText,
         {.charset = Charset::msxJp}},
        {"encodeMsxJp",
         {FilterKind::charsetEncode},
         {},
         decodesBackToOutput,
         {.charset = Charset::msxJp}},
        {"decodeMsx",
         {FilterKind::charsetDecode},
         {},
         encodesBackToText,
         {.charset = Charset::msx}},
        // The line ends made before the characters, as a conversion to Unix text
        // chains them: a held 01h and a carried byte passed on through the chain.
        {"stripAndDecodeMsx",
         {FilterKind::crStrip, FilterKind::charsetDecode},
         {},
         isUtf8WithoutCarriageReturn,
         {.charset = Charset::msx}},
    };
    return rows;
}

inline const FilterRow* findRow(std::string_view name) {
    for (const FilterRow& row : filterRows()) {
        if (row.name == name) {
            return &row;
        }
    }
    return nullptr;
}

// Each row as a filter to test, once for each tab width it tries.
inline std::vector<FilterUnderTest> everyFilter() {
    std::vector<FilterUnderTest> filters;
    for (const FilterRow& row : filterRows()) {
        if (row.tabWidths.empty()) {
            filters.push_back({row.name, row.kinds, row.settings});
        }
        for (unsigned width : row.tabWidths) {
            FilterSettings settings = row.settings;
            settings.tabWidth = width;
            filters.push_back(
                {row.name + std::string("To") + std::to_string(width), row.kinds, settings});
        }
    }
    return filters;
}

}  // namespace retrotext::testing
