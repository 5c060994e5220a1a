#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "io/file_system.h"

namespace retrotext {

// One status line on a terminal, for a person waiting: files done of files
// named, and bytes done. It shows only on a terminal and once a run has taken
// half a second, is written anew in place at most four times a second, and
// is erased before every message and at the end.
class ProgressLine {
public:
    ProgressLine(FileSystem& files, FileHandle terminal, std::size_t filesNamed);

    void update(std::size_t filesDone, std::uint64_t bytesDone);
    void erase();

private:
    void write(const std::string& text);

    FileSystem& files_;
    FileHandle terminal_;
    bool onTerminal_;
    std::size_t filesNamed_;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point shown_;
    std::size_t shownLength_ = 0;
};

// "1.5 MiB", "312 KiB", "17 bytes": a size as the line shows it.
std::string sizeInWords(std::uint64_t bytes);

}  // namespace retrotext
