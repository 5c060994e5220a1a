// The globs of --include, --exclude and --exclude-dir, matched on a whole
// name as a shell matches one, with letter case as each platform takes it.

#include "front_end/name_glob.h"

#include <gtest/gtest.h>

namespace retrotext {
namespace {

// One glob tried on one name, with the answer expected under either letter-case rule. Where the
// two flags agree, the case of letters makes no difference; "*.PAS" on "game.pas" has false and
// then true, because the letters meet only once case is ignored.
struct Case {
    const char* glob;
    const char* name;
    bool sensitive;  // whether it matches where case counts
    bool ignored;    // and where it does not
};

TEST(GlobMatches, MatchesTheWholeNameAsAShellDoes) {
    const Case cases[] = {
        {"GAME.PAS", "GAME.PAS", true, true},
        {"GAME.PAS", "GAME.PA", false, false},
        {"GAME.PA", "GAME.PAS", false, false},
        {"", "", true, true},
        {"", "a", false, false},
        {"*.PAS", "GAME.PAS", true, true},
        {"*.PAS", "game.pas", false, true},
        {"*.PAS", ".PAS", true, true},
        {"*.PAS", "GAME.PAS.BAK", false, false},
        {"*", "", true, true},
        {"**a*", "banana", true, true},
        {"*a*n*a", "banana", true, true},
        {"*ab", "aab", true, true},
        {"a*b*c", "abbbcbc", true, true},
        {"a*b*c", "abbbcbd", false, false},
        {"src*pas", "src/c.pas", true, true},
        {"?", "a", true, true},
        {"?", "", false, false},
        {"??", "a", false, false},
        {"?", "\xC3\xA9", true, true},
        {"caf?", "caf\xC3\xA9", true, true},
        {"???", "\xE2\x80", false, false},
        {"??", "\xE2\x80", true, true},
        {"[abc]", "b", true, true},
        {"[abc]", "d", false, false},
        {"[abc]", "B", false, true},
        {"[a-c]x", "bx", true, true},
        {"[a-c]", "-", false, false},
        {"[A-C]", "b", false, true},
        {"[!a-c]", "d", true, true},
        {"[!a-c]", "b", false, false},
        {"[^a-c]", "b", false, false},
        {"[]]", "]", true, true},
        {"[!]]", "]", false, false},
        {"[!]]", "a", true, true},
        {"[a-]", "-", true, true},
        {"[-a]", "-", true, true},
        {"[\\]]", "]", true, true},
        {"[\\!a]", "!", true, true},
        {"[a\\-z]", "b", false, false},
        {"[\xC3\xA0-\xC3\xBF]", "\xC3\xA9", true, true},
        {"[[]", "[", true, true},
        {"[", "[", true, true},
        {"[ab", "[ab", true, true},
        {"[ab", "a", false, false},
        {"[]", "[]", true, true},
        {"\\*", "*", true, true},
        {"\\*", "a", false, false},
        {"\\?\\[", "?[", true, true},
        {"a\\", "a\\", true, true},
        {"\\\\", "\\", true, true},
        {"\\a", "A", false, true},
    };
    for (const Case& c : cases) {
        // The left operand must be a std::string, since two C strings cannot be joined with "+".
        SCOPED_TRACE(std::string(c.glob) + " on " + c.name);
        EXPECT_EQ(globMatches(c.glob, c.name, LetterCase::sensitive), c.sensitive);
        EXPECT_EQ(globMatches(c.glob, c.name, LetterCase::ignored), c.ignored);
    }
}

}  // namespace
}  // namespace retrotext
