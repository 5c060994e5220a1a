/*
 * Decides whether and how a run's progress is drawn, words it and writes it to the stream.
 * update() may be called at any rate, as it drops a call that comes too early or too soon after
 * the last showing. A line drawn in place ends without a newline, so erase() has to come before
 * other text goes to the same terminal. Nothing here is locked: both belong on one thread, the one
 * on which runInOrder calls deliver and tick.
 */
#include "front_end/progress_line.h"

#include <algorithm>
#include <cstdio>

namespace retrotext {
namespace {

using namespace std::chrono_literals;

constexpr auto firstShownAfter = 500ms;

// A line in place can be written over often; lines of their own fill a log.
std::chrono::milliseconds shownAtMostEvery(ProgressDrawing drawing) {
    return drawing == ProgressDrawing::inPlace ? 250ms : 1000ms;
}

// A file that has grown since it was listed can take the bytes past the
// total, but the percentage no further than 100.
std::string bytesInWords(std::uint64_t bytesDone, const std::optional<std::uint64_t>& total) {
    std::string words = sizeInWords(bytesDone);
    if (!total || *total == 0) {
        return words;
    }
    // The cast below cuts the fraction off: 1.5 MiB of 20 MiB is 0.075, shown as 7%, and 100%
    // appears only once the total is reached. A total of 0 has returned above, before it could
    // divide.
    const double share = static_cast<double>(bytesDone) / static_cast<double>(*total);
    const int percent = static_cast<int>(std::min(share, 1.0) * 100);
    return words + " of " + sizeInWords(*total) + " (" + std::to_string(percent) + "%)";
}

std::string progressText(std::size_t filesDone, std::uint64_t bytesDone,
                         const ProgressTotals& totals) {
    return "retrotext: " + std::to_string(filesDone) + " of " + std::to_string(totals.files) +
           " files, " + bytesInWords(bytesDone, totals.bytes);
}

}  // namespace

ProgressDrawing progressDrawing(std::optional<bool> forced, bool quiet, bool errorsOnTerminal,
                                bool typedInputRead) {
    if (forced) {
        if (!*forced) {
            return ProgressDrawing::none;
        }
        return errorsOnTerminal ? ProgressDrawing::inPlace : ProgressDrawing::lineByLine;
    }
    return errorsOnTerminal && !quiet && !typedInputRead ? ProgressDrawing::inPlace
                                                         : ProgressDrawing::none;
}

std::string sizeInWords(std::uint64_t bytes) {
    constexpr const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
    if (bytes < 1024) {
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    }
    double size = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    // 1572864 bytes come in as 1536 KiB and leave as 1.5 MiB. The last unit takes whatever is
    // left, however large.
    for (; size >= 1024 && unit + 1 < std::size(units); ++unit) {
        size /= 1024;
    }
    char text[32];
    // The format is chosen before rounding, so 9.96 KiB reads "10.0 KiB".
    std::snprintf(text, sizeof text, size < 10 ? "%.1f %s" : "%.0f %s", size, units[unit]);
    return text;
}

ProgressLine::ProgressLine(FileSystem& files, FileHandle stream, ProgressDrawing drawing,
                           ProgressTotals totals, Clock::time_point started)
    : files_(files), stream_(stream), drawing_(drawing), totals_(totals), started_(started) {}

void ProgressLine::update(std::size_t filesDone, std::uint64_t bytesDone, Clock::time_point now) {
    if (drawing_ == ProgressDrawing::none || now - started_ < firstShownAfter ||
        (shown_ && now - *shown_ < shownAtMostEvery(drawing_))) {
        return;
    }
    shown_ = now;
    const std::string line = progressText(filesDone, bytesDone, totals_);
    if (drawing_ == ProgressDrawing::lineByLine) {
        write(line + "\n");
        return;
    }
    // A shorter line leaves the old one's tail on screen: going from "1023 KiB" to "1.0 MiB" needs
    // one blank. The comparison keeps the unsigned subtraction from wrapping.
    const std::size_t blanks = shownLength_ > line.size() ? shownLength_ - line.size() : 0;
    write("\r" + line + std::string(blanks, ' '));
    shownLength_ = line.size();
}

void ProgressLine::erase() {
    if (shownLength_ > 0) {
        write("\r" + std::string(shownLength_, ' ') + "\r");
        // shown_ stays as it was, so an erased line returns only when its interval is over.
        shownLength_ = 0;
    }
}

// A progress line that cannot be written is no reason to stop.
void ProgressLine::write(const std::string& text) {
    std::size_t written = 0;
    files_.write(stream_, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                 written);
}

}  // namespace retrotext
