#pragma once

#include <string>
#include <string_view>

#include "io/platform.h"

namespace retrotext {

// Puts every file and console operation on `platform` and takes over keyboard
// break (which then ends the program with status 255, after standard output is
// written out) and device errors.
void startProgram(Platform& platform);

// The platform that startProgram installed; only io/ uses it.
Platform& platform();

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
