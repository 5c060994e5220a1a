/*
 * Keeps one pending error number for the whole program, overwritten by each recorded failure and
 * cleared when taken, and words the message that a fatal failure ends with.
 */
#include "io/io_status.h"

#include <string>
#include <string_view>

#include "io/program.h"

namespace retrotext {

ErrorNumber detail::pendingIoStatus = 0;

namespace {

// "Runtime error NNN at 0000:XXXX." and CR LF.
std::string failureLine(ErrorNumber number, CheckPlace place) {
    // Only the low byte counts, so three digits always suffice: 458 shows as 202.
    const unsigned shown = number & 0xFFu;
    constexpr std::string_view hex = "0123456789ABCDEF";
    std::string line = "Runtime error ";
    line += static_cast<char>('0' + shown / 100);
    line += static_cast<char>('0' + shown / 10 % 10);
    line += static_cast<char>('0' + shown % 10);
    line += " at 0000:";
    // Highest four bits first, zeros kept: offset 0x2B gives 002B.
    for (int shift = 12; shift >= 0; shift -= 4) {
        line += hex[(place.offset >> shift) & 0xFu];
    }
    line += ".\r\n";
    return line;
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

void failStop(ErrorNumber number, CheckPlace place) {
    // Masked as in the message, so both give the same number.
    endProgram(number & 0xFF, failureLine(number, place));
}

}  // namespace retrotext
