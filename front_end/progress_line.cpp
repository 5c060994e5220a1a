#include "front_end/progress_line.h"

#include <cstdio>

namespace retrotext {
namespace {

using namespace std::chrono_literals;

constexpr auto firstShownAfter = 500ms;
constexpr auto shownAtMostEvery = 250ms;

}  // namespace

std::string sizeInWords(std::uint64_t bytes) {
    constexpr const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
    if (bytes < 1024) {
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    }
    double size = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    for (; size >= 1024 && unit + 1 < std::size(units); ++unit) {
        size /= 1024;
    }
    char text[32];
    std::snprintf(text, sizeof text, size < 10 ? "%.1f %s" : "%.0f %s", size, units[unit]);
    return text;
}

ProgressLine::ProgressLine(FileSystem& files, FileHandle terminal, std::size_t filesNamed)
    : files_(files),
      terminal_(terminal),
      onTerminal_(files.isTerminal(terminal)),
      filesNamed_(filesNamed),
      started_(std::chrono::steady_clock::now()),
      shown_(started_) {}

void ProgressLine::update(std::size_t filesDone, std::uint64_t bytesDone) {
    const auto now = std::chrono::steady_clock::now();
    if (!onTerminal_ || now - started_ < firstShownAfter || now - shown_ < shownAtMostEvery) {
        return;
    }
    shown_ = now;
    const std::string line = "retrotext: " + std::to_string(filesDone) + " of " +
                             std::to_string(filesNamed_) + " files, " + sizeInWords(bytesDone);
    const std::size_t blanks = shownLength_ > line.size() ? shownLength_ - line.size() : 0;
    write("\r" + line + std::string(blanks, ' '));
    shownLength_ = line.size();
}

void ProgressLine::erase() {
    if (shownLength_ > 0) {
        write("\r" + std::string(shownLength_, ' ') + "\r");
        shownLength_ = 0;
    }
}

// A progress line that cannot be written is no reason to stop.
void ProgressLine::write(const std::string& text) {
    std::size_t written = 0;
    files_.write(terminal_, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                 written);
}

}  // namespace retrotext
