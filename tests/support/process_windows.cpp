#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "support/child_process.h"

namespace retrotext::testing {
namespace {

// The exit code of a process that killThisProcess() ended; no tool uses it.
constexpr DWORD killedCode = 1000;

// A pipe whose one end the child inherits.
struct Pipe {
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;

    bool open(bool childReads) {
        SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
        if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) {
            ADD_FAILURE() << "CreatePipe failed";
            return false;
        }
        SetHandleInformation(childReads ? writeEnd : readEnd, HANDLE_FLAG_INHERIT, 0);
        return true;
    }
};

void closeHandle(HANDLE& handle) {
    if (handle != nullptr) {
        CloseHandle(handle);
        handle = nullptr;
    }
}

void readAll(HANDLE from, std::string& into) {
    char chunk[4096];
    for (DWORD got = 0; ReadFile(from, chunk, sizeof chunk, &got, nullptr) && got > 0;) {
        into.append(chunk, got);
    }
}

// What the child does not read is lost once it closes its end.
void writeAll(HANDLE to, const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
        DWORD wrote = 0;
        const DWORD size = static_cast<DWORD>(std::min<std::size_t>(text.size() - at, 65536));
        if (!WriteFile(to, text.data() + at, size, &wrote, nullptr) || wrote == 0) {
            return;
        }
        at += wrote;
    }
}

}  // namespace

void killThisProcess() {
    TerminateProcess(GetCurrentProcess(), killedCode);
    ExitProcess(killedCode);
}

ChildResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                       const ChildSetup& setup) {
    std::string commandLine = "\"" + program + "\"";
    for (const std::string& argument : arguments) {
        commandLine += " " + argument;
    }
    return runCommandLine(program, commandLine, setup);
}

ChildResult runCommandLine(const std::string& program, std::string commandLine,
                           const ChildSetup& setup) {
    Pipe input;
    Pipe output;
    Pipe errors;
    if ((setup.input && !input.open(true)) || !output.open(false) || !errors.open(false)) {
        return {};
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = setup.input ? input.readEnd : GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output.writeEnd;
    startup.hStdError = errors.writeEnd;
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
    const DWORD startError = GetLastError();
    closeHandle(input.readEnd);
    closeHandle(output.writeEnd);
    closeHandle(errors.writeEnd);
    ChildResult result;
    if (!started) {
        ADD_FAILURE() << "cannot start " << program << ": error " << startError;
        closeHandle(input.writeEnd);
        closeHandle(output.readEnd);
        closeHandle(errors.readEnd);
        return result;
    }
    // Each stream on its own thread, so that neither side waits for the
    // other with a full pipe.
    std::thread feeder([&] {
        if (setup.input) {
            writeAll(input.writeEnd, *setup.input);
        }
        closeHandle(input.writeEnd);
    });
    std::thread errorReader([&] { readAll(errors.readEnd, result.errors); });
    readAll(output.readEnd, result.output);
    errorReader.join();
    feeder.join();
    closeHandle(output.readEnd);
    closeHandle(errors.readEnd);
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
