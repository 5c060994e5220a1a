#include "dos_runtime/console.h"

#include <array>
#include <cstdint>
#include <optional>

#include "dos_runtime/console_mode.h"
#include "dos_runtime/io_status.h"
#include "io/whole_write.h"

namespace retrotext {
namespace {

std::array<std::uint8_t, 128> buffer;
std::size_t buffered = 0;
FileSystem* files = nullptr;
FileHandle output;
bool outputIsDevice = false;

void put(std::uint8_t byte) {
    if (buffered == buffer.size()) {
        flushStandardOutput();
    }
    buffer[buffered++] = byte;
}

}  // namespace

void startConsole(FileSystem& fileSystem, FileHandle standardOutput) {
    files = &fileSystem;
    output = standardOutput;
    outputIsDevice = fileSystem.isCharacterDevice(standardOutput);
}

void flushStandardOutput() {
    // The count drops only once the piece is out, so that a break arriving in
    // the middle still writes it.
    const std::optional<IoFailure> failure = writeWhole(*files, output, {buffer.data(), buffered});
    // A device may take less than it is handed; a file that does is full.
    if (failure && !(failure->kind == IoFailure::Kind::nothingWritten && outputIsDevice)) {
        pendingIoStatus().record(*failure);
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
