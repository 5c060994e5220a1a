// retrotext run end to end on what only POSIX systems have: FIFOs, file-size
// limits, inodes, modes, owners and ACLs, symbolic links, closed descriptors
// and terminals.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "retrotext/retrotext.h"
#include "support/temp_dir.h"

namespace retrotext::endtoend {
namespace {

// A filter is told the format by the first block of its input, all of it,
// however the writer's pieces come: the same bytes make the same result.
TEST(Filter, ReadsTheWholeFirstBlockHoweverThePiecesCome) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string text;
        std::string converted;  // to unix
        std::string errors;
    };
    const Case cases[] = {
        {"CpmTextBeginningWithALf", "one\ntwo\r\n\x1Ajunk", "one\ntwo\n", ""},
        {"BinaryBeginningWithText", "GIF\0\n"s, "", binarySkipped("standard input")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        const ChildResult whole = filter({"--to=unix"}, c.text);
        const ChildResult inPieces =
            runRetrotext({"--to=unix"}, {.input = c.text, .inputPauses = {1, 4}});
        for (const ChildResult* result : {&whole, &inPieces}) {
            EXPECT_EQ(result->output, c.converted);
            EXPECT_EQ(result->errors, c.errors);
            EXPECT_EQ(result->exitStatus, 0);
        }
    }
}

}  // namespace
}  // namespace retrotext::endtoend
