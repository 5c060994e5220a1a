/*
 * Checks when text for the standard output reaches the platform: in pieces of 128 bytes for a
 * file, at each line's end for a device, and not while an error number is pending. Each test calls
 * start() first, then compares the writes that the scripted platform recorded.
 */
#include "dos_runtime/console.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "dos_runtime/dos_numbers.h"
#include "dos_runtime/io_status.h"
#include "dos_runtime/program.h"
#include "support/scripted_platform.h"
#include "support/system_numbers.h"

namespace retrotext {
namespace {

using ::testing::ElementsAre;

class ConsoleTest : public ::testing::Test {
protected:
    void start(bool asDevice) {
        platform.keepStandardOutput(asDevice);
        startProgram(platform.platform());
        takeIoStatus();
    }
    void TearDown() override {
        // Done here, while the platform member still exists, so that neither buffered text nor a
        // pending number is carried into the next test.
        flushStandardOutput();
        takeIoStatus();
    }

    testing::ScriptedPlatform platform{nativePlatform(0, nullptr)};
};

TEST_F(ConsoleTest, FileGetsPiecesOf128BytesAndTheRestAtTheEnd) {
    start(false);
    const std::string text(300, 't');
    writeText(text);
    writeLine();
    // Two full pieces make 256 of the 300 bytes; the other 44 and the line end wait for the flush.
    EXPECT_EQ(platform.outputWrites(),
              (std::vector<std::string>{text.substr(0, 128), text.substr(128, 128)}));
    flushStandardOutput();
    EXPECT_EQ(platform.outputWrites().back(), text.substr(256) + "\r\n");
}

TEST_F(ConsoleTest, DeviceGetsEachLineAsItEnds) {
    start(true);
    writeText("one");
    EXPECT_TRUE(platform.outputWrites().empty());
    writeLine();
    writeText("two");
    writeLine();
    EXPECT_THAT(platform.outputWrites(), ElementsAre("one\r\n", "two\r\n"));
}

TEST_F(ConsoleTest, WritesNothingWhileANumberIsPending) {
    start(true);
    recordFailure(5);
    writeText("lost");
    writeLine();
    EXPECT_TRUE(platform.outputWrites().empty());
    takeIoStatus();
    writeText("kept");
    writeLine();
    EXPECT_THAT(platform.outputWrites(), ElementsAre("kept\r\n"));
}

TEST_F(ConsoleTest, FailedWriteSilencesTheRestOfTheLine) {
    start(false);
    platform.failCall(testing::Call::write, testing::ioError);
    writeText(std::string(129, 'a'));  // the first piece fails
    writeText("more");
    writeLine();
    EXPECT_EQ(takeIoStatus(), generalFailure);
    flushStandardOutput();
    // The first 128 bytes went with the failed write and the 129th stayed buffered; "more" and the
    // line end came while the number was pending.
    EXPECT_THAT(platform.outputWrites(), ElementsAre("a"));
}

}  // namespace
}  // namespace retrotext
