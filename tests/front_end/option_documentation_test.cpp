// --help and the manual page, made at build time, say the same of each
// option's values as the option table that the parser reads: its choices
// and its default, and no default where it has none.

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "front_end/options.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"

namespace retrotext {
namespace {

// What a reader sees of mdoc lines, but for spacing: the macros' names
// dropped from macro lines, "\-" a dash, no blank before punctuation.
std::string plainText(const std::vector<std::string>& lines) {
    const std::regex macro("^\\.?[A-Z][a-z]{1,2}$");
    std::string text;
    for (const std::string& line : lines) {
        std::istringstream words(line);
        for (std::string word; words >> word;) {
            if (!line.starts_with(".") || !std::regex_match(word, macro)) {
                text += text.empty() ? "" : " ";
                text += std::regex_replace(word, std::regex(R"(\\-)"), "-");
            }
        }
    }
    return std::regex_replace(text, std::regex(R"( ([,.;:)]))"), "$1");
}

// Each option's item of the manual page's list, by its long name: from its
// ".It Fl ... \-NAME" line to the next option's, lists within it included.
std::map<std::string, std::string> manualPageItems() {
    const std::regex itemStart(R"(^\.It Fl .*\\-([a-z-]+)( .*)?$)");
    std::map<std::string, std::string> items;
    std::string name;
    std::vector<std::string> item;
    int depth = 0;
    const auto close = [&] {
        if (!name.empty()) {
            items[name] = plainText(item);
        }
        name.clear();
        item.clear();
    };
    for (const std::string& line : testing::linesOf(testing::readFile(RETROTEXT_MANUAL_PAGE))) {
        std::smatch start;
        if (depth == 0 && std::regex_match(line, start, itemStart)) {
            close();
            name = start[1];
        } else if (depth == 0 && line == ".El") {
            close();
        } else if (!name.empty()) {
            depth += line.starts_with(".Bl") ? 1 : line == ".El" ? -1 : 0;
            item.push_back(line);
        }
    }
    return items;
}

// Each option's entry of --help, by its long name: its line, "  -X, --NAME"
// or "      --NAME" (then "=VALUE", "[=VALUE]" or nothing), and the lines
// indented under its description.
std::map<std::string, std::string> helpEntries() {
    const std::regex entryStart(R"(^  (?:-., |    )--([a-z-]+)[=[ ].*)");
    std::map<std::string, std::string> entries;
    std::string name;
    for (const std::string& line : testing::linesOf(helpText())) {
        std::smatch start;
        if (std::regex_match(line, start, entryStart)) {
            name = start[1];
            entries[name] = line;
        } else if (!name.empty() && line.starts_with("      ") && !line.starts_with("      --")) {
            entries[name] += " " + line.substr(line.find_first_not_of(' '));
        } else {
            name.clear();
        }
    }
    return entries;
}

const OptionValues* valuesOf(const std::string& longName) {
    static const std::vector<OptionValues> values = documentedValues();
    for (const OptionValues& option : values) {
        if (option.longName == longName) {
            return &option;
        }
    }
    return nullptr;
}

TEST(OptionDocumentation, ManualPageAndHelpHaveAnEntryForEachOption) {
    const std::map<std::string, std::string> items = manualPageItems();
    const std::map<std::string, std::string> entries = helpEntries();
    std::vector<std::string> itemNames, entryNames;
    for (const auto& [name, text] : items) {
        itemNames.push_back(name);
    }
    for (const auto& [name, text] : entries) {
        entryNames.push_back(name);
    }
    EXPECT_EQ(itemNames, entryNames);
    EXPECT_TRUE(items.contains("jobs")) << "the manual page's list of options was not found";
}

TEST(OptionDocumentation, ManualPageAndHelpNameEachOptionsChoicesAndDefault) {
    for (const auto& [name, item] : manualPageItems()) {
        const OptionValues* values = valuesOf(name);
        const std::string entry = helpEntries()[name];
        const std::string choices = values ? choicesInWords(values->choices) : "";
        const std::string byDefault = values ? values->byDefault : "";
        if (!choices.empty()) {
            EXPECT_NE(item.find(choices), std::string::npos) << item;
            EXPECT_NE(entry.find("(" + choices), std::string::npos) << entry;
        }
        if (byDefault.empty()) {
            EXPECT_EQ(item.find("The default is"), std::string::npos) << item;
            EXPECT_EQ(entry.find("default:"), std::string::npos) << entry;
        } else {
            EXPECT_NE(item.find("The default is " + byDefault + "."), std::string::npos) << item;
            EXPECT_NE(entry.find("default: " + byDefault + ")"), std::string::npos) << entry;
        }
    }
}

}  // namespace
}  // namespace retrotext
