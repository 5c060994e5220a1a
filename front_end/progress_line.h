#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "io/file_system.h"

namespace retrotext {

// How the progress line is drawn, where it is drawn at all.
enum class ProgressDrawing {
    none,
    // On a terminal: one line, written anew in place at most four times a
    // second, and erased before every message and at the end.
    inPlace,
    // Elsewhere, where --progress asks for it (a log, a pipe): each showing a
    // line of its own, ending in LF, at most once a second, never erased.
    lineByLine,
};

// Whether the line is drawn on standard error, and how: by itself only on
// a terminal, and neither with -q (`quiet`) nor where a person types the
// run's standard input (`typedInputRead`), which the line would be drawn
// into. --progress or --no-progress (`forced`) decides instead, whatever
// else holds.
ProgressDrawing progressDrawing(std::optional<bool> forced, bool quiet, bool errorsOnTerminal,
                                bool typedInputRead);

// What the run is to get through: the files named, and the bytes they hold
// where the size of each is known (none where standard input is one).
struct ProgressTotals {
    std::size_t files = 0;
    std::optional<std::uint64_t> bytes;
};

// One status line on standard error, for a person waiting, once a run has
// taken half a second: files done of files named, and bytes done, of the
// total with a percentage where that is known and not nothing:
// "retrotext: 12 of 340 files, 1.5 MiB of 20 MiB (7%)". The times are the
// caller's, so that what is drawn when depends on nothing else.
class ProgressLine {
public:
    using Clock = std::chrono::steady_clock;

    ProgressLine(FileSystem& files, FileHandle stream, ProgressDrawing drawing,
                 ProgressTotals totals, Clock::time_point started);

    void update(std::size_t filesDone, std::uint64_t bytesDone, Clock::time_point now);
    void erase();

private:
    void write(const std::string& text);

    FileSystem& files_;
    FileHandle stream_;
    ProgressDrawing drawing_;
    ProgressTotals totals_;
    Clock::time_point started_;
    std::optional<Clock::time_point> shown_;  // none before the first showing
    std::size_t shownLength_ = 0;             // of the line in place, which erase() blanks
};

// "1.5 MiB", "312 KiB", "17 bytes": a size as the line shows it.
std::string sizeInWords(std::uint64_t bytes);

}  // namespace retrotext
