#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "io/file_system.h"
#include "io/io_failure.h"

namespace retrotext {

// Writes all of `bytes` to a stream, in as many pieces as the system takes
// them. The failure that ended it early, where one did: the system's error,
// or nothingWritten where a write took nothing (a full disk, or a device
// that takes no more).
inline std::optional<IoFailure> writeWhole(FileSystem& files, FileHandle stream,
                                           std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        std::size_t written = 0;
        if (const SystemError error = files.write(stream, bytes, written); error != 0) {
            return IoFailure{IoFailure::Kind::system, error};
        }
        if (written == 0) {
            return IoFailure{IoFailure::Kind::nothingWritten, 0};
        }
        bytes = bytes.subspan(written);
    }
    return std::nullopt;
}

inline std::optional<IoFailure> writeWhole(FileSystem& files, FileHandle stream,
                                           std::string_view text) {
    return writeWhole(files, stream,
                      {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

}  // namespace retrotext
