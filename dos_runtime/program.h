#pragma once

#include <string>
#include <string_view>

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

}  // namespace retrotext
