// The platform on Windows, over the Win32 API. Its error numbers are DOS's,
// so they pass through as they are, but for a full disk and device errors.

#include <windows.h>
// Needs the types of windows.h.
#include <sddl.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "io/error_numbers.h"
#include "io/platform.h"

namespace retrotext {
namespace {

// What a file that is not a regular file on a disk (a device, a pipe, a
// volume) gives when opened.
constexpr ErrorNumber notADiskFile = ERROR_BAD_FILE_TYPE;
// A name taken by a symbolic link or other reparse point, which is never
// created through.
constexpr ErrorNumber reparsePointInTheWay = ERROR_CANT_ACCESS_FILE;

ErrorNumber errorNumberFrom(DWORD error) {
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) {
        return diskFull;
    }
    // ERROR_WRITE_PROTECT (19) to ERROR_GEN_FAILURE (31): 150 to 162.
    if (error >= ERROR_WRITE_PROTECT && error <= ERROR_GEN_FAILURE) {
        return static_cast<ErrorNumber>(writeProtected + (error - ERROR_WRITE_PROTECT));
    }
    return static_cast<ErrorNumber>(error);
}

ErrorNumber lastError() {
    return errorNumberFrom(GetLastError());
}

HANDLE handleOf(FileHandle handle) {
    return reinterpret_cast<HANDLE>(handle.value);
}

FileHandle fileHandle(HANDLE handle) {
    return {reinterpret_cast<std::intptr_t>(handle)};
}

OVERLAPPED at(std::uint64_t offset) {
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(offset);
    position.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return position;
}

DWORD chunkOf(std::size_t size) {
    return static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
}

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

ErrorNumber identityOf(HANDLE handle, FileIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information)) {
        return lastError();
    }
    identity = {information.dwVolumeSerialNumber,
                (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
    return 0;
}

// A volume or a whole disk opened by name (\\.\C:, \\.\PhysicalDrive0) is
// a disk handle too, but one without the information of a file: only a file
// has it.
bool isRegularFile(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION information{};
    return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &information) &&
           !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

using Bytes = std::vector<std::uint8_t>;

// What a call gives that fills a buffer and, where it is too small, says
// how large it must be; nothing where the call fails.
template <typename Fill>
Bytes filled(Fill fill) {
    Bytes buffer(256);
    for (;;) {
        DWORD needed = 0;
        if (fill(buffer.data(), static_cast<DWORD>(buffer.size()), &needed)) {
            return buffer;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= buffer.size()) {
            return {};
        }
        buffer.resize(needed);
    }
}

// The parts of an object's security descriptor that `parts` names.
Bytes securityOf(HANDLE object, SECURITY_INFORMATION parts) {
    return filled([&](std::uint8_t* buffer, DWORD size, DWORD* needed) {
        return GetKernelObjectSecurity(object, parts, buffer, size, needed);
    });
}

PSID ownerIn(Bytes& descriptor) {
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (descriptor.empty() || !GetSecurityDescriptorOwner(descriptor.data(), &owner, &defaulted)) {
        return nullptr;
    }
    return owner;
}

Bytes tokenInformation(TOKEN_INFORMATION_CLASS kind) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return {};
    }
    Bytes information = filled([&](std::uint8_t* buffer, DWORD size, DWORD* needed) {
        return GetTokenInformation(token, kind, buffer, size, needed);
    });
    CloseHandle(token);
    return information;
}

// The owners of the files this process makes: its user, and the default
// owner its token gives new objects (the Administrators group, when it runs
// elevated).
bool isThisUser(PSID owner) {
    Bytes user = tokenInformation(TokenUser);
    Bytes defaultOwner = tokenInformation(TokenOwner);
    return (!user.empty() &&
            EqualSid(owner, reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid)) ||
           (!defaultOwner.empty() &&
            EqualSid(owner, reinterpret_cast<TOKEN_OWNER*>(defaultOwner.data())->Owner));
}

// A leftover is this user's, or has the owner that its run gave it, its
// input's. Where the volume keeps no owners (FAT), or the file's cannot be
// had, nobody else can be told to own it.
bool isOwnedAsALeftover(HANDLE file, PSID modelOwner) {
    DWORD volumeFlags = 0;
    if (!GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, nullptr, &volumeFlags, nullptr,
                                       0) ||
        !(volumeFlags & FILE_PERSISTENT_ACLS)) {
        return true;
    }
    Bytes descriptor = securityOf(file, OWNER_SECURITY_INFORMATION);
    const PSID owner = ownerIn(descriptor);
    return owner == nullptr || isThisUser(owner) ||
           (modelOwner != nullptr && EqualSid(owner, modelOwner));
}

// 0 when the open file is a leftover of an earlier run: a regular file with
// no other name, owned as one. Else the number that its kind gives.
ErrorNumber refuseUnlessLeftover(HANDLE file, PSID modelOwner) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(file, &information)) {
        return lastError();
    }
    if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        return reparsePointInTheWay;
    }
    if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        return ERROR_ACCESS_DENIED;  // as creating a file over a directory gives
    }
    if (information.nNumberOfLinks != 1 || !isOwnedAsALeftover(file, modelOwner)) {
        return ERROR_FILE_EXISTS;
    }
    return 0;
}

// A read-only file cannot be deleted; hidden and system ones go just as well.
ErrorNumber deleteOnClose(HANDLE file) {
    FILE_BASIC_INFO plain{};  // times of 0 stay as they are
    plain.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!SetFileInformationByHandle(file, FileBasicInfo, &plain, sizeof plain) ||
        !SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition)) {
        return lastError();
    }
    return 0;
}

// What stands at the name that create() needs: a leftover is removed,
// through the very handle that it was looked at by; anything else stays.
ErrorNumber removeLeftover(const std::string& name, PSID modelOwner) {
    const HANDLE file = CreateFileA(
        name.c_str(), DELETE | READ_CONTROL | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
        shareAll, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
        nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : lastError();  // gone in the meantime
    }
    ErrorNumber number = refuseUnlessLeftover(file, modelOwner);
    if (number == 0) {
        number = deleteOnClose(file);
    }
    CloseHandle(file);
    return number;
}

// Shared with nobody: while the text is written, no other program reads it.
// Opened also to give it its input's owner and DACL.
HANDLE createNew(const std::string& name) {
    return CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE | WRITE_DAC | WRITE_OWNER, 0,
                       nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// What the temporary file takes of its input's security descriptor.
constexpr SECURITY_INFORMATION ownerGroupAndAccess =
    OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;

// Set as it stands, not merged with what the current directory passes on:
// the ACEs that the input inherited are those of the directory where the
// converted text is going. A process that may not give a file away (without
// SeRestorePrivilege) still gives it the DACL.
void giveSecurity(HANDLE file, Bytes& descriptor) {
    if (!descriptor.empty() &&
        !SetKernelObjectSecurity(file, ownerGroupAndAccess, descriptor.data())) {
        SetKernelObjectSecurity(file, DACL_SECURITY_INFORMATION, descriptor.data());
    }
}

// Anyone may wait for the mutex (SYNCHRONIZE), and with that hold it: runs
// of other users in the directory take turns too. The descriptor lasts as
// long as the process, as the mutex does.
HANDLE openOrCreateMutex(const std::string& name) {
    static PSECURITY_DESCRIPTOR anyoneMayWait = nullptr;
    if (anyoneMayWait == nullptr) {
        ConvertStringSecurityDescriptorToSecurityDescriptorA(
            "D:(A;;0x00100000;;;WD)", SDDL_REVISION_1, &anyoneMayWait, nullptr);
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, anyoneMayWait, FALSE};
    return CreateMutexExA(&attributes, name.c_str(), 0, SYNCHRONIZE);
}

// In the Global\ namespace, which the runs of every logon session share;
// where the process may not create a mutex there (ERROR_ACCESS_DENIED: an
// app container, or another's mutex of that name that is closed to it), in
// its own session's.
HANDLE directoryMutex(const std::string& name) {
    const HANDLE mutex = openOrCreateMutex("Global\\" + name);
    if (mutex == nullptr && GetLastError() == ERROR_ACCESS_DENIED) {
        return openOrCreateMutex("Local\\" + name);
    }
    return mutex;
}

// Opened for nothing but questions, directories too.
HANDLE openForQuestions(const std::string& name) {
    return CreateFileA(name.c_str(), 0, shareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// A reparse point of the symbolic link kind; a mount point, or a file that
// a filter keeps elsewhere, is none.
ErrorNumber isSymbolicLink(const std::string& name, bool& isLink) {
    const HANDLE file =
        CreateFileA(name.c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return lastError();
    }
    FILE_ATTRIBUTE_TAG_INFO tag{};
    isLink = GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag) &&
             (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
             tag.ReparseTag == IO_REPARSE_TAG_SYMLINK;
    CloseHandle(file);
    return 0;
}

// The path of the file at the end of all links from `name`, as a drive path
// (C:\dir\file) where it lies on a drive.
ErrorNumber finalPathOf(const std::string& name, std::string& path) {
    const HANDLE file = openForQuestions(name);
    if (file == INVALID_HANDLE_VALUE) {
        return lastError();
    }
    std::string found(MAX_PATH, '\0');
    DWORD length = 0;
    // Where the room is too small, the length it needs comes back, the NUL
    // with it.
    while ((length = GetFinalPathNameByHandleA(file, found.data(), static_cast<DWORD>(found.size()),
                                               FILE_NAME_NORMALIZED)) >= found.size()) {
        found.resize(length);
    }
    const ErrorNumber number = length == 0 ? lastError() : 0;
    CloseHandle(file);
    if (number != 0) {
        return number;
    }
    found.resize(length);
    const bool onADrive =
        found.size() >= 6 && found.compare(0, 4, "\\\\?\\") == 0 && found[5] == ':';
    path = onADrive ? found.substr(4) : found;
    return 0;
}

// The program's name ends as the Microsoft C runtime ends it, for which
// shells quote it: at the first blank or tab outside double quotes, where a
// quote anywhere in the name opens or closes a quoted part
// (Z:\dir\"dir with space"\crstrip.exe is one name).
const char* afterProgramName(const char* commandLine) {
    bool quoted = false;
    for (; *commandLine != '\0'; ++commandLine) {
        if (*commandLine == '"') {
            quoted = !quoted;
        } else if (!quoted && (*commandLine == ' ' || *commandLine == '\t')) {
            break;
        }
    }
    return commandLine;
}

void (*breakHandler)() = nullptr;
UINT platformErrorMode = 0;

BOOL WINAPI onControl(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        breakHandler();  // returns only while a break is held
        return TRUE;
    }
    return FALSE;
}

class WindowsPlatform final : public Platform {
public:
    // The raw command tail: the program's name skipped, and the rest as it
    // stands.
    std::string argumentText() override { return afterProgramName(GetCommandLineA()); }

    ErrorNumber openExisting(const std::string& name, FileHandle& handle) override {
        const HANDLE file = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, shareAll,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return lastError();
        }
        if (!isRegularFile(file)) {
            CloseHandle(file);
            return notADiskFile;
        }
        handle = fileHandle(file);
        return 0;
    }

    // A symbolic link is followed, so that the converted text replaces its
    // file and not the link. Links on the way to the last name need no
    // following: names through them reach the same file.
    ErrorNumber resolveLink(const std::string& name, std::string& target) override {
        bool isLink = false;
        if (const ErrorNumber number = isSymbolicLink(name, isLink); number != 0) {
            return number;
        }
        if (!isLink) {
            target = name;
            return 0;
        }
        return finalPathOf(name, target);
    }

    // Only ever into a file made here and now, so that nobody else holds it
    // open or reaches it by another name.
    ErrorNumber create(const std::string& name, FileHandle ownedLike, FileHandle& handle) override {
        Bytes model =
            ownedLike.value == -1 ? Bytes{} : securityOf(handleOf(ownedLike), ownerGroupAndAccess);
        HANDLE file = createNew(name);
        if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) {
            if (const ErrorNumber number = removeLeftover(name, ownerIn(model)); number != 0) {
                return number;
            }
            file = createNew(name);
        }
        if (file == INVALID_HANDLE_VALUE) {
            return lastError();
        }
        giveSecurity(file, model);
        handle = fileHandle(file);
        return 0;
    }

    ErrorNumber readAt(FileHandle handle, std::uint64_t offset, std::span<std::uint8_t> into,
                       std::size_t& got) override {
        OVERLAPPED position = at(offset);
        DWORD read = 0;
        if (!ReadFile(handleOf(handle), into.data(), chunkOf(into.size()), &read, &position)) {
            if (GetLastError() != ERROR_HANDLE_EOF) {
                return lastError();
            }
            read = 0;
        }
        got = read;
        return 0;
    }

    ErrorNumber writeAt(FileHandle handle, std::uint64_t offset,
                        std::span<const std::uint8_t> bytes, std::size_t& written) override {
        OVERLAPPED position = at(offset);
        DWORD wrote = 0;
        if (!WriteFile(handleOf(handle), bytes.data(), chunkOf(bytes.size()), &wrote, &position)) {
            return lastError();
        }
        written = wrote;
        return 0;
    }

    ErrorNumber size(FileHandle handle, std::uint64_t& bytes) override {
        LARGE_INTEGER fileSize{};
        if (!GetFileSizeEx(handleOf(handle), &fileSize)) {
            return lastError();
        }
        bytes = static_cast<std::uint64_t>(fileSize.QuadPart);
        return 0;
    }

    ErrorNumber close(FileHandle handle) override {
        return CloseHandle(handleOf(handle)) ? 0 : lastError();
    }

    ErrorNumber erase(const std::string& name) override {
        return DeleteFileA(name.c_str()) ? 0 : lastError();
    }

    // MoveFile fails when the new name is taken.
    ErrorNumber rename(const std::string& from, const std::string& to) override {
        return MoveFileA(from.c_str(), to.c_str()) ? 0 : lastError();
    }

    ErrorNumber link(const std::string& from, const std::string& to) override {
        if (CreateHardLinkA(to.c_str(), from.c_str(), nullptr)) {
            return 0;
        }
        // A volume such as FAT that has no hard links.
        const DWORD error = GetLastError();
        return error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED
                   ? linksUnsupported
                   : errorNumberFrom(error);
    }

    ErrorNumber replace(const std::string& from, const std::string& to) override {
        return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : lastError();
    }

    // A directory handle cannot be locked here, so the lock is a mutex named
    // after the directory's identity, which every run on this machine finds.
    // The process's end lets it go.
    ErrorNumber lockCurrentDirectory() override {
        const HANDLE directory = openForQuestions(".");
        if (directory == INVALID_HANDLE_VALUE) {
            return lastError();
        }
        FileIdentity identity;
        const ErrorNumber number = identityOf(directory, identity);
        CloseHandle(directory);
        if (number != 0) {
            return number;
        }
        const HANDLE mutex =
            directoryMutex("retrotext-directory-" + std::to_string(identity.volume) + "-" +
                           std::to_string(identity.object));
        if (mutex == nullptr) {
            return lastError();
        }
        // An abandoned mutex is one whose last holder ended: the turn is ours.
        return WaitForSingleObject(mutex, INFINITE) == WAIT_FAILED ? lastError() : 0;
    }

    ErrorNumber identify(FileHandle handle, FileIdentity& identity) override {
        return identityOf(handleOf(handle), identity);
    }

    ErrorNumber identify(const std::string& name, FileIdentity& identity) override {
        const HANDLE file = openForQuestions(name);
        if (file == INVALID_HANDLE_VALUE) {
            return lastError();
        }
        const ErrorNumber number = identityOf(file, identity);
        CloseHandle(file);
        return number;
    }

    ErrorNumber confirmIdentity(const std::string& name, const FileIdentity& expected) override {
        FileIdentity identity;
        if (const ErrorNumber number = identify(name, identity); number != 0) {
            return number;
        }
        return identity == expected ? 0 : ERROR_ALREADY_EXISTS;
    }

    // create() gave the temporary file its input's DACL before a byte was
    // written.
    ErrorNumber copyAccess(FileHandle, FileHandle) override { return 0; }

    // The attributes are what a user sees of a file (hidden, system, archive).
    ErrorNumber copyAttributes(const std::string& from, const std::string& to) override {
        const DWORD attributes = GetFileAttributesA(from.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            return lastError();
        }
        return SetFileAttributesA(to.c_str(), attributes) ? 0 : lastError();
    }

    ErrorNumber writeStandardOutput(std::span<const std::uint8_t> bytes,
                                    std::size_t& written) override {
        DWORD wrote = 0;
        if (!WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), chunkOf(bytes.size()), &wrote,
                       nullptr)) {
            return lastError();
        }
        written = wrote;
        return 0;
    }

    bool standardOutputIsDevice() override {
        return GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_CHAR;
    }

    void takeOverBreakAndDeviceErrors(void (*onBreak)()) override {
        breakHandler = onBreak;
        platformErrorMode = SetErrorMode(SEM_FAILCRITICALERRORS);
        SetConsoleCtrlHandler(onControl, TRUE);
    }

    void giveBackBreakAndDeviceErrors() override {
        SetConsoleCtrlHandler(onControl, FALSE);
        SetErrorMode(platformErrorMode);
    }

    [[noreturn]] void exitProcess(int status) override { ExitProcess(static_cast<UINT>(status)); }
};

}  // namespace

Platform& nativePlatform(int, char*[]) {
    static WindowsPlatform platform;
    return platform;
}

}  // namespace retrotext
