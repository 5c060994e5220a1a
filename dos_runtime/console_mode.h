#pragma once

#include "io/file_system.h"

namespace retrotext {

// Decided once at start-up: the console writes to `output`, and a character
// device there gets each line as it ends and may take less than it is
// handed; anything else gets 128-byte pieces.
void startConsole(FileSystem& files, FileHandle output);

}  // namespace retrotext
