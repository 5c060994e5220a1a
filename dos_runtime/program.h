#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dos_runtime/io_status.h"
#include "io/platform.h"

namespace retrotext {

// The program runs on `platform` from here on: its console writes to the
// platform's standard output, and it takes over keyboard break (which then
// ends the program with status 255, after standard output is written out)
// and device errors.
void startProgram(const Platform& platform);

// The file system of the platform that startProgram was given, for the
// program's byte files.
FileSystem& programFiles();

std::string argumentText();

// Takes turns with every other run of the tools in the current directory,
// which share the temporary and backup names there: waits for, then holds to
// the end of the program, an exclusive lock on it. Where the file system
// cannot lock, the run goes on without.
void takeTurnInCurrentDirectory();

// Between the two, a keyboard break waits: one that arrives is carried out
// when the hold ends. For steps that must not be left half done.
void holdBreak();
void releaseBreak();

// Ends the program: standard output is written out, the platform gets its own
// handling of break and device errors back, lastWords (if any) are written
// unbuffered, and the process ends with status. The pending error number is not
// looked at.
[[noreturn]] void endProgram(int status, std::string_view lastWords = {});

// Where a checked use lies, as a failure stop shows it after "0000:".
struct CheckPlace {
    std::uint16_t offset;
};

// Ends the program: standard output is written out, the platform gets its own
// handling of keyboard break and device errors back, "Runtime error NNN at
// 0000:XXXX." is printed, and the exit status is the number where it is 1
// to 254, else 254.
[[noreturn]] void failStop(ErrorNumber number, CheckPlace place);

// A checked use: a pending number ends the program through failStop.
inline void checkIo(CheckPlace place) {
    if (ErrorNumber number = ioStatus(); number != 0) {
        failStop(number, place);
    }
}

}  // namespace retrotext
