#pragma once

#include "io/file_system.h"
#include "io/process.h"

namespace retrotext {

// The two halves of the operating system that a program sees.
struct Platform {
    FileSystem& files;
    Process& process;
};

// The platform of the machine the program runs on. Its first use opens the
// null device on each of the standard streams that is closed, so that no file
// opened later takes a stream's place and gets text meant for the console.
Platform nativePlatform(int argc, char* argv[]);

}  // namespace retrotext
