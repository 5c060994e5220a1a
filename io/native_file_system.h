#pragma once

#include "io/file_system.h"

namespace retrotext {

// The file system of the machine the program runs on: one per program, for
// nativePlatform() to hand out.
FileSystem& nativeFileSystem();

}  // namespace retrotext
