#include "dos_runtime/io_status.h"

#include <string>
#include <string_view>

#include "dos_runtime/program.h"

namespace retrotext {

ErrorNumber detail::pendingIoStatus = 0;

namespace {

// "Runtime error NNN at 0000:XXXX." and CR LF; a number above 999 takes
// more digits.
std::string failureLine(ErrorNumber number, CheckPlace place) {
    constexpr std::string_view hex = "0123456789ABCDEF";
    const std::string digits = std::to_string(number);
    std::string line = "Runtime error ";
    line.append(digits.size() < 3 ? 3 - digits.size() : 0, '0');
    line += digits;
    line += " at 0000:";
    for (int shift = 12; shift >= 0; shift -= 4) {
        line += hex[(place.offset >> shift) & 0xFu];
    }
    line += ".\r\n";
    return line;
}

class PendingIoStatus final : public FailureSink {
public:
    void record(const IoFailure& failure) override { recordFailure(dosNumberFor(failure)); }
};

// A status of its own for each number that has one: 0 would say all went
// well, and 255 is the keyboard break's.
int exitStatusFor(ErrorNumber number) {
    return number >= 1 && number <= 254 ? number : 254;
}

}  // namespace

void recordFailure(ErrorNumber number) {
    detail::pendingIoStatus = number;
}

ErrorNumber takeIoStatus() {
    const ErrorNumber number = detail::pendingIoStatus;
    detail::pendingIoStatus = 0;
    return number;
}

FailureSink& pendingIoStatus() {
    static PendingIoStatus pending;
    return pending;
}

void failStop(ErrorNumber number, CheckPlace place) {
    endProgram(exitStatusFor(number), failureLine(number, place));
}

}  // namespace retrotext
