/*
 * Checks how a run ends after a failure, a normal end or a keyboard break. The code under test
 * ends its own process, so each case runs in a child and the parent compares the child's output
 * and exit status afterwards. Each child body starts the program before it writes text or fails.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "dos_runtime/console.h"
#include "dos_runtime/io_status.h"
#include "dos_runtime/program.h"
#include "support/child_process.h"

namespace retrotext {
namespace {

using testing::runInChild;

void startNatively() {
    startProgram(nativePlatform(0, nullptr));
}

TEST(FailureStop, WritesOutPendingTextThenTheMessageAndExitsWithTheNumber) {
    const testing::ChildResult child = runInChild([] {
        startNatively();
        writeText("pending");
        failStop(101, {0x01AF});
    });
    EXPECT_EQ(child.output, "pendingRuntime error 101 at 0000:01AF.\r\n");
    EXPECT_EQ(child.exitStatus, 101);
}

TEST(FailureStop, ShowsTheWholeNumberAndNeverEndsWithAStatusThatSaysSuccessOrBreak) {
    // An exit status keeps eight bits on POSIX systems: 1280 is 5 * 256 and would come out as 0,
    // and 261 as 5. Numbers from 255 up therefore end with 254, which also keeps 255 for the
    // break.
    const struct {
        ErrorNumber number;
        const char* shown;
        int status;
    } cases[] = {{5, "005", 5}, {254, "254", 254}, {255, "255", 254},
                 {261, "261", 254}, {1176, "1176", 254}, {1280, "1280", 254}};
    for (const auto& c : cases) {
        const testing::ChildResult child = runInChild([&] {
            startNatively();
            failStop(c.number, {0x0009});
        });
        EXPECT_EQ(child.output, std::string("Runtime error ") + c.shown + " at 0000:0009.\r\n");
        EXPECT_EQ(child.exitStatus, c.status) << c.number;
    }
}

TEST(NormalEnd, DoesNotReportThePendingNumber) {
    const testing::ChildResult child = runInChild([] {
        startNatively();
        writeText("said");
        // The recorded 5 must reach neither the output nor the exit status.
        recordFailure(5);
        endProgram(0);
    });
    EXPECT_EQ(child.output, "said");
    EXPECT_EQ(child.exitStatus, 0);
}

TEST(KeyboardBreak, WritesOutPendingTextAndExitsWith255) {
    const testing::ChildResult child = runInChild([] {
        startNatively();
        writeText("pending");
        std::raise(SIGINT);
    });
    EXPECT_EQ(child.output, "pending");
    EXPECT_EQ(child.exitStatus, 255);
}

}  // namespace
}  // namespace retrotext
