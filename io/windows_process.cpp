// The process on Windows, over the Win32 API.

#include <windows.h>
// Needs the types of windows.h.
#include <sddl.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "io/native_file_system.h"
#include "io/platform.h"
#include "io/windows_calls.h"

namespace retrotext {
namespace {

using windows::identityOfName;
using windows::lastError;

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

constexpr DWORD standardHandles[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};

// A standard handle that the program was started without is the null
// device's, as on POSIX systems. Says which were missing.
std::array<bool, 3> openClosedStandardStreamsOnNull() {
    std::array<bool, 3> closed{};
    for (std::size_t i = 0; i < closed.size(); ++i) {
        const DWORD stream = standardHandles[i];
        const HANDLE handle = GetStdHandle(stream);
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
            continue;
        }
        closed[i] = true;
        const HANDLE null =
            CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
        if (null != INVALID_HANDLE_VALUE) {
            SetStdHandle(stream, null);
        }
    }
    return closed;
}

class WindowsProcess final : public Process {
public:
    WindowsProcess() : closedAtStart_(openClosedStandardStreamsOnNull()) {}

    // The raw command tail: the program's name skipped, and the rest as it
    // stands.
    std::string argumentText() override { return afterProgramName(GetCommandLineA()); }

    // As the C runtime splits the command line, in the system's code page,
    // which is what the file calls take.
    std::vector<std::string> arguments() override {
        return __argc > 1 ? std::vector<std::string>(__argv + 1, __argv + __argc)
                          : std::vector<std::string>{};
    }

    // Names are taken as UTF-8 whatever the code page: control bytes are
    // escaped in any case, and a name in another code page is at worst
    // quoted where it need not be.
    bool characterSetIsUtf8() override { return true; }

    FileHandle standardStream(StandardStream stream) override {
        return windows::fileHandle(GetStdHandle(standardHandles[static_cast<std::size_t>(stream)]));
    }

    SystemError closedAtStart(StandardStream stream) override {
        return closedAtStart_[static_cast<std::size_t>(stream)] ? ERROR_INVALID_HANDLE : 0;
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

    // Windows has no file-size limit of its own.
    void failWritesPastTheFileSizeLimit() override {}

    [[noreturn]] void exitProcess(int status) override { ExitProcess(static_cast<UINT>(status)); }

    // A directory handle cannot be locked here, so the lock is a mutex named
    // after the directory's identity, which every run on this machine finds.
    // The process's end lets it go.
    SystemError lockCurrentDirectory() override {
        FileIdentity identity;
        if (const SystemError number = identityOfName(".", identity); number != 0) {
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

private:
    std::array<bool, 3> closedAtStart_;
};

}  // namespace

Platform nativePlatform(int, char*[]) {
    static WindowsProcess process;
    return {nativeFileSystem(), process};
}

}  // namespace retrotext
