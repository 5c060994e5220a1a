#include "dos_runtime/program.h"

#include <atomic>
#include <cstdlib>

#include "dos_runtime/console.h"
#include "dos_runtime/console_mode.h"
#include "io/whole_write.h"

namespace retrotext {
namespace {

FileSystem* files = nullptr;
Process* process = nullptr;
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
    writeWhole(*files, process->standardStream(StandardStream::output), text);
}

}  // namespace

void startProgram(const Platform& platform) {
    files = &platform.files;
    process = &platform.process;
    startConsole(platform.files, platform.process.standardStream(StandardStream::output));
    process->takeOverBreakAndDeviceErrors(endAfterBreak);
}

FileSystem& programFiles() {
    return *files;
}

std::string argumentText() {
    return process->argumentText();
}

void takeTurnInCurrentDirectory() {
    process->lockCurrentDirectory();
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
    process->giveBackBreakAndDeviceErrors();
    writeUnbuffered(lastWords);
    process->exitProcess(status);
    std::abort();  // a platform's exit that returned must not let the program run on
}

}  // namespace retrotext
