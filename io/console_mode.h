#pragma once

namespace retrotext {

// Decided once at start-up: a character device gets each line as it ends and
// may take less than it is handed; anything else gets 128-byte pieces.
void setStandardOutputIsDevice(bool isDevice);

}  // namespace retrotext
