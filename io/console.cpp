#include "io/console.h"

#include <array>
#include <cstdint>

#include "io/console_mode.h"
#include "io/error_numbers.h"
#include "io/io_status.h"
#include "io/program.h"

namespace retrotext {
namespace {

std::array<std::uint8_t, 128> buffer;
std::size_t buffered = 0;
bool outputIsDevice = false;

void put(std::uint8_t byte) {
    if (buffered == buffer.size()) {
        flushStandardOutput();
    }
    buffer[buffered++] = byte;
}

}  // namespace

void setStandardOutputIsDevice(bool isDevice) {
    outputIsDevice = isDevice;
}

void flushStandardOutput() {
    // The count drops only once the piece is out, so that a break arriving in
    // the middle still writes it.
    std::span<const std::uint8_t> rest(buffer.data(), buffered);
    while (!rest.empty()) {
        std::size_t written = 0;
        if (ErrorNumber number = platform().writeStandardOutput(rest, written); number != 0) {
            recordFailure(number);
            break;
        }
        if (written == 0) {
            // A device may take less than it is handed; a file that does is full.
            if (!outputIsDevice) {
                recordFailure(diskFull);
            }
            break;
        }
        rest = rest.subspan(written);
    }
    buffered = 0;
}

void writeText(std::string_view text) {
    for (char c : text) {
        if (ioStatus() != 0) {
            return;
        }
        put(static_cast<std::uint8_t>(c));
    }
}

void writeLine() {
    writeText("\r\n");
    if (outputIsDevice && ioStatus() == 0) {
        flushStandardOutput();
    }
}

}  // namespace retrotext
