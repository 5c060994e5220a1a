#include "dos_runtime/program.h"

#include <atomic>
#include <cstdlib>
#include <string>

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

// "Runtime error NNN at 0000:XXXX." and CR LF; a number above 999 takes
// more digits.
std::string failureLine(ErrorNumber number, CheckPlace place) {
    constexpr std::string_view hex = "0123456789ABCDEF";
    const std::string digits = std::to_string(number);
    std::string line = "Runtime error ";
    line.append(digits.size() < 3 ? 3 - digits.size() : 0, '0');
    line += digits;
    line += " at 0000:";
    for (int shift = 12; shift >= 0; shift -= 4) {
        line += hex[(place.offset >> shift) & 0xFu];
    }
    line += ".\r\n";
    return line;
}

// A status of its own for each number that has one: 0 would say all went
// well, and 255 is the keyboard break's.
int exitStatusFor(ErrorNumber number) {
    return number >= 1 && number <= 254 ? number : 254;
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

void failStop(ErrorNumber number, CheckPlace place) {
    endProgram(exitStatusFor(number), failureLine(number, place));
}

}  // namespace retrotext
