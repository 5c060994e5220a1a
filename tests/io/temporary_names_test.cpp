/*
 * Checks that names built for temporary files stay in their file's folder, fit a length limit and
 * are recognised afterwards.
 */
#include "io/temporary_names.h"

#include <gtest/gtest.h>

#include <string>

namespace retrotext {
namespace {

TEST(TemporaryNames, StandBesideTheirFileAndAreKnownAgain) {
    const std::string letters = temporaryLetters();
    EXPECT_EQ(letters.size(), 6u);
    EXPECT_NE(temporaryLetters(), letters);
    EXPECT_EQ(temporaryNameBeside("notes.txt", "aB3dE9"), ".notes.txt.retrotext-aB3dE9");
    EXPECT_EQ(temporaryNameBeside("src/old/notes.txt", "aB3dE9"),
              "src/old/.notes.txt.retrotext-aB3dE9");
    // The leading dot, the 11-character marker and 6 letters would make 268, so 13 characters must
    // go.
    const std::string longName(250, 'n');
    EXPECT_EQ(temporaryNameBeside(longName, letters).size(), 255u);
    for (const std::string& name : {temporaryNameBeside("notes.txt", letters),
                                    temporaryNameBeside(longName, letters)}) {
        EXPECT_TRUE(isTemporaryName(name)) << name;
    }
    // Refused in turn for no marker, no file name before it, four letters, a '!' among six, no
    // leading dot.
    for (const char* name : {"notes.txt", ".retrotext-aB3dE9", ".notes.txt.retrotext-aB3d",
                             ".notes.txt.retrotext-aB3d!9", "notes.txt.retrotext-aB3dE9"}) {
        EXPECT_FALSE(isTemporaryName(name)) << name;
    }
}

}  // namespace
}  // namespace retrotext
