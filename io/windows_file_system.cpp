// The file system on Windows, over the Win32 API.

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "io/native_file_system.h"
#include "io/temporary_names.h"
#include "io/windows_calls.h"

namespace retrotext {
namespace {

using windows::fileHandle;
using windows::handleOf;
using windows::identityOf;
using windows::identityOfName;
using windows::lastError;
using windows::openForQuestions;
using windows::shareAll;

// What a file that is not a regular file on a disk (a device, a pipe, a
// volume) gives when opened.
constexpr SystemError notADiskFile = ERROR_BAD_FILE_TYPE;
// A name taken by a symbolic link or other reparse point, which is never
// created through.
constexpr SystemError reparsePointInTheWay = ERROR_CANT_ACCESS_FILE;

OVERLAPPED at(std::uint64_t offset) {
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(offset);
    position.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return position;
}

DWORD chunkOf(std::size_t size) {
    return static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
}

// A stamp's times are a FILETIME's 100-nanosecond units since 1601.
std::int64_t unitsOf(const FILETIME& time) {
    return static_cast<std::int64_t>((std::uint64_t{time.dwHighDateTime} << 32) |
                                     time.dwLowDateTime);
}

FILETIME fileTimeOf(std::int64_t units) {
    const auto bits = static_cast<std::uint64_t>(units);
    return {static_cast<DWORD>(bits), static_cast<DWORD>(bits >> 32)};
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

// The owner or group (GetSecurityDescriptorOwner or ...Group) that a
// security descriptor names; none where it names none.
using SidOfDescriptor = BOOL(WINAPI*)(PSECURITY_DESCRIPTOR, PSID*, LPBOOL);

PSID sidIn(Bytes& descriptor, SidOfDescriptor sidOf) {
    PSID sid = nullptr;
    BOOL defaulted = FALSE;
    if (descriptor.empty() || !sidOf(descriptor.data(), &sid, &defaulted)) {
        return nullptr;
    }
    return sid;
}

PSID ownerIn(Bytes& descriptor) {
    return sidIn(descriptor, GetSecurityDescriptorOwner);
}

PSID groupIn(Bytes& descriptor) {
    return sidIn(descriptor, GetSecurityDescriptorGroup);
}

bool sameSid(PSID a, PSID b) {
    return a != nullptr && b != nullptr && EqualSid(a, b);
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
SystemError refuseUnlessLeftover(HANDLE file, PSID modelOwner) {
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
SystemError deleteOnClose(HANDLE file) {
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
SystemError removeLeftover(const std::string& name, PSID modelOwner) {
    const HANDLE file = CreateFileA(
        name.c_str(), DELETE | READ_CONTROL | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
        shareAll, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
        nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : lastError();  // gone in the meantime
    }
    SystemError number = refuseUnlessLeftover(file, modelOwner);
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

// A reparse point of the symbolic link kind; a mount point, or a file that
// a filter keeps elsewhere, is none.
SystemError isSymbolicLink(const std::string& name, bool& isLink) {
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
SystemError finalPathOf(const std::string& name, std::string& path) {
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
    const SystemError number = length == 0 ? lastError() : 0;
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

FileKind kindOfAttributes(DWORD attributes, DWORD reparseTag) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && reparseTag == IO_REPARSE_TAG_SYMLINK) {
        return FileKind::symbolicLink;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        return FileKind::directory;
    }
    return attributes & FILE_ATTRIBUTE_DEVICE ? FileKind::other : FileKind::regular;
}

class WindowsFileSystem final : public FileSystem {
public:
    SystemError openExisting(const FileName& name, FileHandle& handle) override {
        return openRegular(name, GENERIC_READ | GENERIC_WRITE, handle);
    }

    SystemError openForReading(const FileName& name, FileHandle& handle) override {
        return openRegular(name, GENERIC_READ, handle);
    }

    // A symbolic link is followed, so that the converted text replaces its
    // file and not the link. Links on the way to the last name need no
    // following: names through them reach the same file.
    SystemError resolveLink(const std::string& name, std::string& target) override {
        bool isLink = false;
        if (const SystemError number = isSymbolicLink(name, isLink); number != 0) {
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
    SystemError create(const FileName& name, FileHandle ownedLike, FileHandle& handle) override {
        Bytes model =
            ownedLike.value == -1 ? Bytes{} : securityOf(handleOf(ownedLike), ownerGroupAndAccess);
        HANDLE file = createNew(name.path);
        if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) {
            if (const SystemError number = removeLeftover(name.path, ownerIn(model)); number != 0) {
                return number;
            }
            file = createNew(name.path);
        }
        if (file == INVALID_HANDLE_VALUE) {
            return lastError();
        }
        giveSecurity(file, model);
        handle = fileHandle(file);
        return 0;
    }

    SystemError readAt(FileHandle handle, std::uint64_t offset, std::span<std::uint8_t> into,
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

    SystemError writeAt(FileHandle handle, std::uint64_t offset,
                        std::span<const std::uint8_t> bytes, std::size_t& written) override {
        OVERLAPPED position = at(offset);
        DWORD wrote = 0;
        if (!WriteFile(handleOf(handle), bytes.data(), chunkOf(bytes.size()), &wrote, &position)) {
            return lastError();
        }
        written = wrote;
        return 0;
    }

    SystemError read(FileHandle handle, std::span<std::uint8_t> into, std::size_t& got) override {
        DWORD read = 0;
        if (!ReadFile(handleOf(handle), into.data(), chunkOf(into.size()), &read, nullptr)) {
            // The writing end of a pipe closed: the stream's end.
            if (GetLastError() != ERROR_BROKEN_PIPE && GetLastError() != ERROR_HANDLE_EOF) {
                return lastError();
            }
            read = 0;
        }
        got = read;
        return 0;
    }

    SystemError write(FileHandle handle, std::span<const std::uint8_t> bytes,
                      std::size_t& written) override {
        DWORD wrote = 0;
        if (!WriteFile(handleOf(handle), bytes.data(), chunkOf(bytes.size()), &wrote, nullptr)) {
            return lastError();
        }
        written = wrote;
        return 0;
    }

    bool isCharacterDevice(FileHandle handle) override {
        return GetFileType(handleOf(handle)) == FILE_TYPE_CHAR;
    }

    std::string describe(SystemError error) override {
        char* words = nullptr;
        const DWORD length =
            FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, error, 0, reinterpret_cast<char*>(&words), 0, nullptr);
        std::string text =
            length == 0 ? "error " + std::to_string(error) : std::string(words, length);
        LocalFree(words);
        // Windows ends its words with a full stop and a line end.
        while (!text.empty() &&
               (text.back() == '\n' || text.back() == '\r' || text.back() == '.')) {
            text.pop_back();
        }
        return text;
    }

    SystemError size(FileHandle handle, std::uint64_t& bytes) override {
        LARGE_INTEGER fileSize{};
        if (!GetFileSizeEx(handleOf(handle), &fileSize)) {
            return lastError();
        }
        bytes = static_cast<std::uint64_t>(fileSize.QuadPart);
        return 0;
    }

    SystemError sizeOf(const FileName& name, std::uint64_t& bytes) override {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!GetFileAttributesExA(name.path.c_str(), GetFileExInfoStandard, &data)) {
            return lastError();
        }
        bytes = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        return 0;
    }

    SystemError close(FileHandle handle) override {
        return CloseHandle(handleOf(handle)) ? 0 : lastError();
    }

    SystemError erase(const FileName& name) override {
        return DeleteFileA(name.path.c_str()) ? 0 : lastError();
    }

    // MoveFile fails when the new name is taken.
    SystemError rename(const std::string& from, const std::string& to) override {
        return MoveFileA(from.c_str(), to.c_str()) ? 0 : lastError();
    }

    SystemError link(const FileName& from, const FileName& to) override {
        if (CreateHardLinkA(to.path.c_str(), from.path.c_str(), nullptr)) {
            return 0;
        }
        // A volume such as FAT that has no hard links.
        const DWORD error = GetLastError();
        return error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED ? linksUnsupported
                                                                               : error;
    }

    SystemError replace(const FileName& from, const FileName& to) override {
        return MoveFileExA(from.path.c_str(), to.path.c_str(), MOVEFILE_REPLACE_EXISTING)
                   ? 0
                   : lastError();
    }

    // Windows cannot swap two names: the name is looked at just before.
    SystemError replaceIfStill(const FileName& from, const FileName& to,
                               const FileIdentity& expected) override {
        if (const SystemError error = confirmIdentity(to, expected); error != 0) {
            return error;
        }
        return replace(from, to);
    }

    SystemError identify(FileHandle handle, FileIdentity& identity) override {
        return identityOf(handleOf(handle), identity);
    }

    SystemError identify(const FileName& name, FileIdentity& identity) override {
        return identityOfName(name.path, identity);
    }

    SystemError confirmIdentity(const FileName& name, const FileIdentity& expected) override {
        FileIdentity identity;
        if (const SystemError number = identify(name, identity); number != 0) {
            return number;
        }
        static_assert(nameTakenByAnother == ERROR_ALREADY_EXISTS);
        return identity == expected ? 0 : nameTakenByAnother;
    }

    SystemError stamp(FileHandle handle, FileStamp& stamp) override {
        BY_HANDLE_FILE_INFORMATION information{};
        if (!GetFileInformationByHandle(handleOf(handle), &information)) {
            return lastError();
        }
        stamp = {(std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow,
                 unitsOf(information.ftLastWriteTime), unitsOf(information.ftLastAccessTime)};
        return 0;
    }

    // Set on the handle, no write follows to change them again.
    SystemError setTimes(FileHandle handle, const FileStamp& times) override {
        const FILETIME accessed = fileTimeOf(times.accessed);
        const FILETIME modified = fileTimeOf(times.modified);
        return SetFileTime(handleOf(handle), nullptr, &accessed, &modified) ? 0 : lastError();
    }

    // create() gave the temporary file its input's DACL before a byte was
    // written.
    SystemError copyAccess(FileHandle, FileHandle) override { return 0; }

    // The attributes are what a user sees of a file (hidden, system, archive).
    SystemError copyAttributes(const std::string& from, const std::string& to) override {
        const DWORD attributes = GetFileAttributesA(from.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            return lastError();
        }
        return SetFileAttributesA(to.c_str(), attributes) ? 0 : lastError();
    }

    SystemError kindOf(const std::string& name, FileKind& kind) override {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!GetFileAttributesExA(name.c_str(), GetFileExInfoStandard, &data)) {
            return lastError();
        }
        bool isLink = false;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            if (const SystemError error = isSymbolicLink(name, isLink); error != 0) {
                return error;
            }
        }
        kind = kindOfAttributes(data.dwFileAttributes, isLink ? IO_REPARSE_TAG_SYMLINK : 0);
        return 0;
    }

    // Shared with no program that would move or remove it, so that its path
    // leads to it while it is open; a link at a name in an open directory is
    // not followed.
    SystemError openDirectory(const FileName& name, Directory& directory) override {
        const DWORD link = name.isInDirectory() ? FILE_FLAG_OPEN_REPARSE_POINT : 0;
        const HANDLE opened =
            CreateFileA(name.path.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | link, nullptr);
        if (opened == INVALID_HANDLE_VALUE) {
            return lastError();
        }
        const SystemError refused = refuseUnlessKind(opened, FILE_ATTRIBUTE_DIRECTORY, name);
        if (refused != 0) {
            CloseHandle(opened);
            return refused;
        }
        directory = {fileHandle(opened), name.path};
        return 0;
    }

    SystemError listDirectory(const Directory& directory,
                              std::vector<DirectoryEntry>& entries) override {
        WIN32_FIND_DATAA found{};
        const HANDLE search = FindFirstFileA(pathIn(directory.path, "*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) {
            return lastError();
        }
        entries.clear();
        do {
            const std::string name = found.cFileName;
            if (name != "." && name != "..") {
                entries.push_back(
                    {name, kindOfAttributes(found.dwFileAttributes, found.dwReserved0)});
            }
        } while (FindNextFileA(search, &found));
        const SystemError error = GetLastError() == ERROR_NO_MORE_FILES ? 0 : lastError();
        FindClose(search);
        return error;
    }

    bool isTerminal(FileHandle handle) override {
        DWORD mode = 0;
        return GetConsoleMode(handleOf(handle), &mode) != 0;
    }

    // Always named: Windows has no unnamed files. Like create(), shared with
    // nobody and owned like the input from the start.
    SystemError createTemporaryBeside(const FileName& file, FileHandle ownedLike,
                                      TemporaryFile& temporary, TemporaryNaming naming) override {
        if (naming == TemporaryNaming::unnamedOnly) {
            return unnamedUnsupported;
        }
        Bytes model =
            ownedLike.value == -1 ? Bytes{} : securityOf(handleOf(ownedLike), ownerGroupAndAccess);
        for (int attempt = 0; attempt < namingAttempts; ++attempt) {
            const FileName name = temporaryNameBeside(file);
            const HANDLE made = createNew(name.path);
            if (made != INVALID_HANDLE_VALUE) {
                giveSecurity(made, model);
                temporary = {fileHandle(made), name};
                return 0;
            }
            if (GetLastError() != ERROR_FILE_EXISTS) {
                break;
            }
        }
        return lastError();
    }

    SystemError putTemporaryInPlace(TemporaryFile& temporary, const FileName& name,
                                    const std::optional<FileIdentity>& replacing) override {
        const DWORD attributes = GetFileAttributesA(name.path.c_str());
        SystemError error = close(temporary.handle);
        if (error == 0) {
            error = replacing ? replaceIfStill(temporary.name, name, *replacing)
                              : replace(temporary.name, name);
        }
        if (error != 0) {
            erase(temporary.name);
            return error;
        }
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            SetFileAttributesA(name.path.c_str(), attributes);
        }
        return 0;
    }

    SystemError discardTemporary(TemporaryFile& temporary) override {
        SystemError error = close(temporary.handle);
        if (!DeleteFileA(temporary.name.path.c_str()) && error == 0) {
            error = lastError();
        }
        return error;
    }

    // A device or pipe (NUL, CON, \\.\pipe\NAME) as it stands; a file on a
    // disk is refused, and left as it was.
    SystemError openStreamForWriting(const std::string& name, FileHandle& handle) override {
        const HANDLE stream = CreateFileA(name.c_str(), GENERIC_WRITE, shareAll, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (stream == INVALID_HANDLE_VALUE) {
            return lastError();
        }
        if (GetFileType(stream) == FILE_TYPE_DISK) {
            CloseHandle(stream);
            return ERROR_FILE_EXISTS;
        }
        handle = fileHandle(stream);
        return 0;
    }

    // With no model, it inherits what its directory gives a new file,
    // whatever file it is made from.
    SystemError createTemporaryForNewFile(const FileName& file, FileHandle,
                                          TemporaryFile& temporary) override {
        return createTemporaryBeside(file, {}, temporary, TemporaryNaming::unnamedWherePossible);
    }

    bool ownedAlike(FileHandle file, FileHandle model) override {
        constexpr SECURITY_INFORMATION ownerAndGroup =
            OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION;
        Bytes made = securityOf(handleOf(file), ownerAndGroup);
        Bytes wanted = securityOf(handleOf(model), ownerAndGroup);
        return sameSid(ownerIn(made), ownerIn(wanted)) && sameSid(groupIn(made), groupIn(wanted));
    }

private:
    // A link at a name in an open directory is opened itself, and refused.
    static SystemError openRegular(const FileName& name, DWORD access, FileHandle& handle) {
        const DWORD link = name.isInDirectory() ? FILE_FLAG_OPEN_REPARSE_POINT : 0;
        const HANDLE file = CreateFileA(name.path.c_str(), access, shareAll, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL | link, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return lastError();
        }
        SystemError refused = isRegularFile(file) ? 0 : notADiskFile;
        if (refused == 0 && name.isInDirectory()) {
            refused = refuseUnlessKind(file, 0, name);
        }
        if (refused != 0) {
            CloseHandle(file);
            return refused;
        }
        handle = fileHandle(file);
        return 0;
    }

    // A directory (`directory` FILE_ATTRIBUTE_DIRECTORY) or a file (0) that
    // is no reparse point, where the name is in an open directory.
    static SystemError refuseUnlessKind(HANDLE opened, DWORD directory, const FileName& name) {
        FILE_ATTRIBUTE_TAG_INFO tag{};
        if (!GetFileInformationByHandleEx(opened, FileAttributeTagInfo, &tag, sizeof tag)) {
            return lastError();
        }
        if (name.isInDirectory() && (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            return symbolicLinkNotFollowed;
        }
        return (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == directory ? 0 : ERROR_DIRECTORY;
    }
};

}  // namespace

FileSystem& nativeFileSystem() {
    static WindowsFileSystem files;
    return files;
}

}  // namespace retrotext
