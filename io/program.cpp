#include "io/program.h"

#include <atomic>
#include <cstdlib>

#include "io/console.h"
#include "io/console_mode.h"

namespace retrotext {
namespace {

Platform* installed = nullptr;
// Set from a signal handler or, on Windows, another thread.
std::atomic<bool> breakHeld{false};
std::atomic<bool> breakArrived{false};

// Files stay exactly as they stand when the user breaks in, unless a step
// that must not be left half done holds the break.
void endAfterBreak() {
    if (breakHeld) {
        breakArrived = true;
        return;
    }
    endProgram(255);
}

// Past any pending number and any failure: the program is ending anyway.
void writeUnbuffered(std::string_view text) {
    std::span<const std::uint8_t> rest(reinterpret_cast<const std::uint8_t*>(text.data()),
                                       text.size());
    while (!rest.empty()) {
        std::size_t written = 0;
        if (installed->writeStandardOutput(rest, written) != 0 || written == 0) {
            return;
        }
        rest = rest.subspan(written);
    }
}

}  // namespace

void startProgram(Platform& platform) {
    installed = &platform;
    setStandardOutputIsDevice(platform.standardOutputIsDevice());
    platform.takeOverBreakAndDeviceErrors(endAfterBreak);
}

Platform& platform() {
    return *installed;
}

std::string argumentText() {
    return installed->argumentText();
}

void takeTurnInCurrentDirectory() {
    installed->lockCurrentDirectory();
}

void holdBreak() {
    breakHeld = true;
}

void releaseBreak() {
    breakHeld = false;
    if (breakArrived) {
        endProgram(255);
    }
}

void endProgram(int status, std::string_view lastWords) {
    flushStandardOutput();
    installed->giveBackBreakAndDeviceErrors();
    writeUnbuffered(lastWords);
    installed->exitProcess(status);
    std::abort();  // a platform's exit that returned must not let the program run on
}

}  // namespace retrotext
