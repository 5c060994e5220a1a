// Prints what retrotext's manual page takes from the option table, as CMake
// code that doc/retrotext_page.cmake runs before it fills the page in. For
// each option with choices or a default, NAME its long name in capitals:
// - RETROTEXT_NAME_CHOICES: "unix, dos, cpm, msx or mac", as messages list them;
// - RETROTEXT_NAME_CHOICE_LIST: the same as mdoc lines, ".Cm unix ," and so
//   on, the last line open for the page's punctuation;
// - RETROTEXT_NAME_DEFAULT: the default, as --help shows it.
// Run at build time, so that the page cannot say other than --help.

#include <cctype>
#include <iostream>
#include <span>
#include <string>
#include <string_view>

#include "front_end/options.h"

namespace {

// "keep-date" gives RETROTEXT_KEEP_DATE_....
std::string variablePrefix(std::string_view longName) {
    std::string prefix = "RETROTEXT_";
    for (const char letter : longName) {
        prefix += letter == '-'
                      ? '_'
                      : static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    }
    return prefix + "_";
}

// A quoted CMake argument that holds text as it is.
std::string quoted(std::string_view text) {
    std::string argument = "\"";
    for (const char character : text) {
        if (character == '\\' || character == '"' || character == '$') {
            argument += '\\';
        }
        argument += character;
    }
    return argument + "\"";
}

// ".Cm unix ,\n.Cm dos ,\n.Cm cpm\nor\n.Cm msx"
std::string choiceList(std::span<const std::string_view> choices) {
    std::string lines;
    for (std::size_t at = 0; at < choices.size(); ++at) {
        const bool last = at + 1 == choices.size();
        if (last && at > 0) {
            lines += "or\n";
        }
        lines += ".Cm " + std::string(choices[at]);
        if (!last) {
            lines += at + 2 == choices.size() ? "\n" : " ,\n";
        }
    }
    return lines;
}

void printSetting(std::string_view name, std::string_view value) {
    std::cout << "set(" << name << " " << quoted(value) << ")\n";
}

}  // namespace

int main() {
    for (const retrotext::OptionValues& option : retrotext::documentedValues()) {
        const std::string prefix = variablePrefix(option.longName);
        if (!option.choices.empty()) {
            printSetting(prefix + "CHOICES", retrotext::choicesInWords(option.choices));
            printSetting(prefix + "CHOICE_LIST", choiceList(option.choices));
        }
        if (!option.byDefault.empty()) {
            printSetting(prefix + "DEFAULT", option.byDefault);
        }
    }
    return std::cout.flush() ? 0 : 1;
}
