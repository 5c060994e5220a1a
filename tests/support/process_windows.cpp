#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "support/child_process.h"

namespace retrotext::testing {
namespace {

// The exit code of a process that killThisProcess() ended; no tool uses it.
constexpr DWORD killedCode = 1000;

}  // namespace

void killThisProcess() {
    TerminateProcess(GetCurrentProcess(), killedCode);
    ExitProcess(killedCode);
}

ChildResult runProgram(const std::string& program, const std::vector<std::string>& arguments) {
    std::string commandLine = "\"" + program + "\"";
    for (const std::string& argument : arguments) {
        commandLine += " " + argument;
    }
    return runCommandLine(program, commandLine);
}

ChildResult runCommandLine(const std::string& program, std::string commandLine) {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) {
        ADD_FAILURE() << "CreatePipe failed";
        return {};
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION child{};
    // Under wine a start now and then fails when the machine is busy; one
    // that failed ran nothing, so it is tried again.
    BOOL started = FALSE;
    for (int attempt = 0; attempt < 10 && !started; ++attempt) {
        started = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                                 nullptr, nullptr, &startup, &child);
        if (!started) {
            Sleep(50);
        }
    }
    CloseHandle(writeEnd);
    ChildResult result;
    if (!started) {
        ADD_FAILURE() << "cannot start " << program << ": error " << GetLastError();
        CloseHandle(readEnd);
        return result;
    }
    char chunk[4096];
    for (DWORD got = 0; ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr) && got > 0;) {
        result.output.append(chunk, got);
    }
    CloseHandle(readEnd);
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hProcess);
    CloseHandle(child.hThread);
    result.killed = code == killedCode;
    result.exitStatus = result.killed ? -1 : static_cast<int>(code);
    return result;
}

std::string programInBuildTree(const std::string& relativePath) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    // The test programs lie in tests\ of the build tree.
    return (std::filesystem::path(self).parent_path().parent_path() / (relativePath + ".exe"))
        .string();
}

}  // namespace retrotext::testing
