#pragma once

// retrotext as the end-to-end tests run it: the built program, its messages,
// and the conversions it documents, by the four filters' byte-by-byte
// definitions.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "filters/filter_kind.h"
#include "formats/format_texts.h"
#include "formats/text_format.h"
#include "support/child_process.h"

namespace retrotext::endtoend {

using testing::ChildResult;
using testing::ChildSetup;

inline std::string retrotextPath() {
    return testing::programInBuildTree("bin/retrotext");
}

inline ChildResult runRetrotext(const std::vector<std::string>& arguments,
                                const ChildSetup& setup = {}) {
    return testing::runProgram(retrotextPath(), arguments, setup);
}

// The names in the current directory, hidden ones too.
inline std::set<std::string> namesHere() {
    std::set<std::string> names;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(".")) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// As a filter: `input` on standard input.
inline ChildResult filter(const std::vector<std::string>& arguments, const std::string& input) {
    return runRetrotext(arguments, {.input = input});
}

// One line of standard error about one file.
inline std::string message(const std::string& name, const std::string& reason) {
    return "retrotext: " + name + ": " + reason + "\n";
}

// The line that ends a run over more than one file, with -v or on a terminal.
inline std::string summary(const std::string& counts) {
    return "retrotext: " + counts + "\n";
}

// A binary file left in its place, and one not converted into an output.
inline std::string binarySkipped(const std::string& name, const std::string& reason) {
    return message(name, "binary (" + reason + "), skipped (--force converts it)");
}

inline std::string binaryNotConverted(const std::string& name, const std::string& reason) {
    return message(name, "binary (" + reason + "), not converted (--force converts it)");
}

inline std::string endMarkSkipped(const std::string& name) {
    return message(name,
                   "skipped: its text holds an end mark, which would cut it going to cpm "
                   "(--force converts it)");
}

inline std::string usageError(const std::string& reason) {
    return "retrotext: " + reason + "\nTry 'retrotext --help' for more information.\n";
}

inline std::string optionFor(TextFormat format) {
    return std::string(formatName(format));
}

// The conversions as documented, from each format to each: the filters one
// after another, none where the text stays as it is.
struct DocumentedConversion {
    TextFormat from;
    TextFormat to;
    std::vector<FilterKind> filters;
};

inline const std::vector<DocumentedConversion>& documentedTable() {
    using enum FilterKind;
    constexpr TextFormat unixText = TextFormat::unixText;
    constexpr TextFormat dosText = TextFormat::dosText;
    constexpr TextFormat cpmText = TextFormat::cpmText;
    constexpr TextFormat macText = TextFormat::macText;
    static const std::vector<DocumentedConversion> table{
        {unixText, unixText, {}},
        {unixText, dosText, {lfWiden}},              // CRADD
        {unixText, cpmText, {lfWiden, cpmRecord}},   // CRADD, RECPAD
        {dosText, unixText, {crStrip}},              // CRSTRIP
        {dosText, dosText, {lfWiden}},               // CRADD
        {dosText, cpmText, {lfWiden, cpmRecord}},    // CRADD, RECPAD
        {cpmText, unixText, {endMarkCut, crStrip}},  // ZTRIM, CRSTRIP
        {cpmText, dosText, {endMarkCut, lfWiden}},   // ZTRIM, CRADD
        {cpmText, cpmText, {lfWiden, cpmRecord}},    // CRADD, RECPAD
        {unixText, macText, {lfToCr}},
        {dosText, macText, {lfToCr}},
        {cpmText, macText, {endMarkCut, lfToCr}},
        {macText, unixText, {crToLf}},
        {macText, dosText, {crWiden}},
        {macText, cpmText, {crWiden, cpmRecord}},
        {macText, macText, {}},
    };
    return table;
}

// What the table makes of text in format `from` going to `to`.
inline std::string documentedResult(TextFormat from, TextFormat to, const std::string& text) {
    for (const DocumentedConversion& conversion : documentedTable()) {
        if (conversion.from == from && conversion.to == to) {
            return testing::composed(conversion.filters, text);
        }
    }
    ADD_FAILURE() << "no conversion from " << formatName(from) << " to " << formatName(to);
    return {};
}

}  // namespace retrotext::endtoend
