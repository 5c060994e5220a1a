// Names in messages and --check lines: shown as they are where they show
// as they are, and in shell-escape form, as ls --quoting-style=shell-escape
// shows them, where they hold a control character or a byte that is no
// character.

#include "front_end/quoted_name.h"

#include <gtest/gtest.h>

#include <string>

namespace retrotext {
namespace {

using namespace std::string_literals;

struct Case {
    const char* what;
    std::string name;
    std::string inUtf8;
    std::string inAscii;
};

TEST(QuotedName, ShowsNamesAsLsDoesInShellEscapeStyle) {
    const Case cases[] = {
        {"blanks and quotes show as they are", "it's a \"name\".txt", "it's a \"name\".txt",
         "it's a \"name\".txt"},
        {"a backslash stays in plain quotes", "\\back\n", "'\\back'$'\\n'", "'\\back'$'\\n'"},
        {"newline", "x\nok.txt", "'x'$'\\n''ok.txt'", "'x'$'\\n''ok.txt'"},
        {"newline first", "\nstart", "''$'\\n''start'", "''$'\\n''start'"},
        {"tab", "a\tb", "'a'$'\\t''b'", "'a'$'\\t''b'"},
        {"every letter escape", "\a\b\f\v\r", "''$'\\a\\b\\f\\v\\r'", "''$'\\a\\b\\f\\v\\r'"},
        {"escape sequence", "esc\x1B[31m", "'esc'$'\\033''[31m'", "'esc'$'\\033''[31m'"},
        {"run of controls", "a\x01\x02z", "'a'$'\\001\\002''z'", "'a'$'\\001\\002''z'"},
        {"unit separator", "\x1F", "''$'\\037'", "''$'\\037'"},
        {"DEL", "del\x7F", "'del'$'\\177'", "'del'$'\\177'"},
        {"lone FFh", "7\xFFz", "'7'$'\\377''z'", "'7'$'\\377''z'"},
        {"UTF-8 letter", "caf\xC3\xA9.txt", "caf\xC3\xA9.txt", "'caf'$'\\303\\251''.txt'"},
        {"UTF-8 outside the BMP", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80",
         "''$'\\360\\237\\230\\200'"},
        {"C1 control", "\xC2\x9B", "''$'\\302\\233'", "''$'\\302\\233'"},
        {"line separator", "\xE2\x80\xA8ls", "''$'\\342\\200\\250''ls'",
         "''$'\\342\\200\\250''ls'"},
        {"character cut short at the end", "a\xE2\x80", "'a'$'\\342\\200'", "'a'$'\\342\\200'"},
        {"character cut short by a letter", "\xE2\x80x", "''$'\\342\\200''x'",
         "''$'\\342\\200''x'"},
        {"overlong form", "\xC0\xAFover", "''$'\\300\\257''over'", "''$'\\300\\257''over'"},
        {"surrogate", "\xED\xA0\x80sur", "''$'\\355\\240\\200''sur'", "''$'\\355\\240\\200''sur'"},
        {"past 10FFFFh", "\xF4\x90\x80\x80", "''$'\\364\\220\\200\\200'",
         "''$'\\364\\220\\200\\200'"},
        {"quotes around a control", "q'\x01'", "'q'\\'''$'\\001'\\'''", "'q'\\'''$'\\001'\\'''"},
        {"quote before a newline", "a'\nb", "'a'\\'''$'\\n''b'", "'a'\\'''$'\\n''b'"},
        {"quote after a newline", "\n'a", "''$'\\n'\\''a'", "''$'\\n'\\''a'"},
        {"quotes among letters", "abc'def\x01ghi'jk", "'abc'\\''def'$'\\001''ghi'\\''jk'",
         "'abc'\\''def'$'\\001''ghi'\\''jk'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(quotedName(c.name, CharacterSet::utf8), c.inUtf8);
        EXPECT_EQ(quotedName(c.name, CharacterSet::ascii), c.inAscii);
    }
}

// Whatever byte a name holds, what is shown holds printable ASCII only,
// and is the name itself exactly where that byte is printable ASCII.
TEST(QuotedName, ShowsEveryByteAsPrintableAscii) {
    for (int value = 0; value < 256; ++value) {
        SCOPED_TRACE(value);
        const std::string name = "a"s + static_cast<char>(value) + "b";
        const std::string shown = quotedName(name, CharacterSet::ascii);
        EXPECT_EQ(shown == name, value >= 0x20 && value < 0x7F);
        for (const char byte : shown) {
            EXPECT_TRUE(byte >= 0x20 && byte < 0x7F) << static_cast<int>(byte);
        }
    }
}

}  // namespace
}  // namespace retrotext
