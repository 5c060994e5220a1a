#pragma once

#include <string_view>

namespace retrotext {

// Standard output, gathered in a buffer of 128 bytes. On a character device
// each line is handed on when it ends; elsewhere the buffer goes out each time
// it is full and when the program ends. Both writes do nothing while an error
// number is pending, so a failure part-way through a line silences the rest of
// that line until its check.
void writeText(std::string_view text);
void writeLine();  // CR LF

// Hands on whatever the buffer holds; a failure is recorded like any other.
void flushStandardOutput();

}  // namespace retrotext
