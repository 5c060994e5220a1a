// retrotext with a character set, as a user runs it: characters decoded
// going to unix and encoded coming from it, there and back to the same
// bytes; a file that cannot be converted left as it is, with its message;
// substitutes counted; a file UTF-8 already skipped; a byte-order mark
// dropped.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "retrotext/retrotext.h"
#include "support/temp_dir.h"

namespace retrotext::endtoend {
namespace {

using testing::readFile;
using testing::writeFile;

// "café" and a box's corner, in CP437 with CR LF and in UTF-8 with LF.
const std::string cp437Dos = "caf\x82\r\n\xC9\xCD\xBB\r\n";
const std::string utf8Unix = "caf\xC3\xA9\n\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\n";

std::vector<std::string> with(std::vector<std::string> arguments,
                              const std::vector<std::string>& more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

// In place, as a filter and into an output, the same bytes, and there and
// back again the file's own.
TEST(Charsets, DecodeGoingToUnixEncodeComingFromItAndComeBackTheSame) {
    testing::TempDir dir;
    const std::vector<std::string> toUnix{"--to=unix", "-e", "cp437"};
    const std::vector<std::string> toDos{"--to=dos", "--charset=cp437"};
    writeFile("notes.txt", cp437Dos);
    const ChildResult decoded = runRetrotext(with(toUnix, {"-v", "notes.txt"}));
    EXPECT_EQ(decoded.errors,
              message("notes.txt", "dos -> unix: 2 CR LF to LF, decoded from cp437"));
    EXPECT_EQ(decoded.exitStatus, 0);
    EXPECT_EQ(readFile("notes.txt"), utf8Unix);
    EXPECT_EQ(filter(toUnix, cp437Dos).output, utf8Unix);
    const ChildResult encoded = runRetrotext(with(toDos, {"-v", "notes.txt"}));
    EXPECT_EQ(encoded.errors,
              message("notes.txt", "unix -> dos: encoded into cp437, 2 LF to CR LF"));
    EXPECT_EQ(readFile("notes.txt"), cp437Dos);
    EXPECT_EQ(filter(toDos, utf8Unix).output, cp437Dos);
    writeFile("in", utf8Unix);
    EXPECT_EQ(runRetrotext(with(toDos, {"-o", "out", "in"})).exitStatus, 0);
    EXPECT_EQ(readFile("out"), cp437Dos);
}

// Nothing is left behind but the file as it was; a stream written up to
// the failure is said to be cut short.
TEST(Charsets, AFileThatCannotBeConvertedIsLeftAsItIsWithStatus1) {
    testing::TempDir dir;
    const std::string msx = "10 PRINT\r\n20 \xFF\r\n";
    const std::string noCharacter = "line 2, column 4: byte FFh has no character in msx";
    writeFile("GAME.BAS", msx);
    const ChildResult inPlace = runRetrotext({"--to=unix", "-emsx", "GAME.BAS"});
    EXPECT_EQ(inPlace.errors, message("GAME.BAS", noCharacter));
    EXPECT_EQ(inPlace.exitStatus, 1);
    EXPECT_EQ(readFile("GAME.BAS"), msx);
    const ChildResult intoOutput = runRetrotext({"--to=unix", "-emsx", "-o", "out", "GAME.BAS"});
    EXPECT_EQ(intoOutput.errors, message("GAME.BAS", noCharacter));
    EXPECT_EQ(intoOutput.exitStatus, 1);
    EXPECT_EQ(namesHere(), (std::set<std::string>{"GAME.BAS"}));
    const ChildResult piped = filter({"--to=unix", "-emsx"}, msx);
    EXPECT_EQ(piped.output, "10 PRINT\n20 ");
    EXPECT_EQ(piped.errors,
              message("standard input", noCharacter + "; the output is cut short there"));
    EXPECT_EQ(piped.exitStatus, 1);
    // A character that would not show as itself is named by its code, and
    // bytes that are no UTF-8 by their offset in the file.
    EXPECT_EQ(filter({"--to=dos", "-ecp437"}, "ab\n\xC2\x85\n").errors,
              message("standard input",
                      "line 2, column 1: U+0085 has no byte in cp437; the output is cut short "
                      "there"));
    writeFile("bad.txt", "ok\nca\xC3(\n");
    const ChildResult invalid = runRetrotext({"--to=dos", "-ecp437", "bad.txt"});
    EXPECT_EQ(invalid.errors,
              message("bad.txt", "line 2, column 3: byte C3h at offset 5 is not UTF-8"));
    EXPECT_EQ(invalid.exitStatus, 1);
    EXPECT_EQ(readFile("bad.txt"), "ok\nca\xC3(\n");
}

TEST(Charsets, SubstitutesAreWrittenAndCountedAndAByteOrderMarkDropped) {
    testing::TempDir dir;
    writeFile("euro.txt", "\xEF\xBB\xBF\xE2\x82\xAC 5, \xE2\x82\xAC 9\n");
    const ChildResult result =
        runRetrotext({"--to=dos", "-ecp437", "--substitute", "-v", "euro.txt"});
    EXPECT_EQ(result.errors, message("euro.txt",
                                     "unix -> dos: encoded into cp437, 1 LF to CR LF, 2 characters "
                                     "substituted, byte-order mark dropped"));
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(readFile("euro.txt"), "? 5, ? 9\r\n");
    EXPECT_EQ(filter({"--to=unix", "-emsx-jp", "--substitute=*"}, "a\x90z\n").output, "a*z\n");
}

// The bytes after a CP/M text's end mark are dropped, never decoded: UTF-8
// there does not make the text UTF-8 already.
TEST(Charsets, BytesAfterTheEndMarkDoNotMakeTheTextUtf8) {
    testing::TempDir dir;
    writeFile("old.txt", "HELLO\r\nWORLD\r\n\x1A" + utf8Unix);
    const ChildResult result = runRetrotext({"--to=unix", "-emsx", "old.txt"});
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(readFile("old.txt"), "HELLO\nWORLD\n");
}

// Decoding UTF-8 again would garble it: it is skipped, unless forced, as a
// binary file is, and an output gets it as it is.
TEST(Charsets, AFileUtf8AlreadyIsSkippedUnlessForced) {
    testing::TempDir dir;
    const std::string note = "already UTF-8; --force decodes it again";
    writeFile("readme", utf8Unix);
    const ChildResult skipped = runRetrotext({"--to=unix", "-ecp437", "readme"});
    EXPECT_EQ(skipped.errors, message("readme", note));
    EXPECT_EQ(skipped.exitStatus, 0);
    EXPECT_EQ(readFile("readme"), utf8Unix);
    EXPECT_EQ(runRetrotext({"-q", "--to=unix", "-ecp437", "readme"}).errors, "");
    const ChildResult piped = filter({"--to=unix", "-ecp437"}, utf8Unix);
    EXPECT_EQ(piped.output, utf8Unix);
    EXPECT_EQ(piped.errors, message("standard input", note));
    EXPECT_EQ(piped.exitStatus, 0);
    EXPECT_EQ(runRetrotext({"--to=unix", "-ecp437", "-o", "out", "readme"}).exitStatus, 0);
    EXPECT_EQ(readFile("out"), utf8Unix);
    writeFile("notes.txt", cp437Dos);
    const ChildResult both = runRetrotext({"-v", "--to=unix", "-ecp437", "readme", "notes.txt"});
    EXPECT_EQ(both.errors,
              message("readme", note) +
                  message("notes.txt", "dos -> unix: 2 CR LF to LF, decoded from cp437") +
                  summary("1 converted, 0 already unix, 1 already UTF-8, 0 failed"));
    const ChildResult forced = runRetrotext({"--to=unix", "-ecp437", "--force", "readme"});
    EXPECT_EQ(forced.errors, "");
    // Each byte above 7Fh taken for a character of CP437: ├⌐, Γòö and so on.
    EXPECT_EQ(readFile("readme"),
              "caf\xE2\x94\x9C\xE2\x8C\x90\n"
              "\xCE\x93\xC3\xB2\xC3\xB6\xCE\x93\xC3\xB2\xC3\x89\xCE\x93\xC3\xB2\xC3\xB9\n");
}

}  // namespace
}  // namespace retrotext::endtoend
