#pragma once

// What the Windows file system and process share: the handles, the last
// error, and a file's identity.

#include <windows.h>

#include <cstdint>
#include <string>

#include "io/file_system.h"

namespace retrotext::windows {

inline SystemError lastError() {
    return GetLastError();
}

inline HANDLE handleOf(FileHandle handle) {
    return reinterpret_cast<HANDLE>(handle.value);
}

inline FileHandle fileHandle(HANDLE handle) {
    return {reinterpret_cast<std::intptr_t>(handle)};
}

inline constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

inline SystemError identityOf(HANDLE handle, FileIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information)) {
        return lastError();
    }
    identity = {information.dwVolumeSerialNumber,
                (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
    return 0;
}

// Opened for nothing but questions, directories too.
inline HANDLE openForQuestions(const std::string& name) {
    return CreateFileA(name.c_str(), 0, shareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The identity of the file or directory of that name.
inline SystemError identityOfName(const std::string& name, FileIdentity& identity) {
    const HANDLE file = openForQuestions(name);
    if (file == INVALID_HANDLE_VALUE) {
        return lastError();
    }
    const SystemError number = identityOf(file, identity);
    CloseHandle(file);
    return number;
}

}  // namespace retrotext::windows
