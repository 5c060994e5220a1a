#pragma once

#include <string>
#include <vector>

#include "io/file_system.h"

namespace retrotext {

enum class StandardStream { input, output, error };

// What the operating system gives the running program besides files: its
// command line, its standard streams, the keyboard break, its end, and a
// lock that runs in one directory share. An interface, like FileSystem, so
// that a test can stand in for it.
class Process {
public:
    virtual ~Process() = default;

    // The command line after the program's name, as one text, and as the
    // arguments that the system's C runtime makes of it.
    virtual std::string argumentText() = 0;
    virtual std::vector<std::string> arguments() = 0;

    // Whether names are UTF-8 in the character set of the locale that the
    // environment chooses (LC_ALL, else LC_CTYPE, else LANG): where they are
    // not, only ASCII's printable bytes can be shown as they are.
    virtual bool characterSetIsUtf8() = 0;

    // Open on the null device where the program was started with it closed.
    virtual FileHandle standardStream(StandardStream stream) = 0;
    // For a stream that the program was started with closed, the system's
    // error for using it (the null device stands in for it); else 0.
    virtual SystemError closedAtStart(StandardStream stream) = 0;

    // From here on a keyboard break calls onBreak, and a failing device makes
    // the operation fail instead of stopping the process.
    virtual void takeOverBreakAndDeviceErrors(void (*onBreak)()) = 0;
    virtual void giveBackBreakAndDeviceErrors() = 0;
    // From here on a write past the file-size limit fails with the system's
    // error instead of ending the process; nothing where there is no such
    // limit.
    virtual void failWritesPastTheFileSizeLimit() = 0;
    [[noreturn]] virtual void exitProcess(int status) = 0;

    // Waits for, then holds to the end of the process, an exclusive lock on the
    // current directory, which every run of the four tools there takes.
    virtual SystemError lockCurrentDirectory() = 0;
};

}  // namespace retrotext
