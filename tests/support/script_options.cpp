/*
 * Turns command-line options into calls on a ScriptedPlatform. applyScriptOptions() walks the
 * options once; each branch checks that enough values follow, passes them on and moves the index
 * past them. For options that change a file, changeOf() packs the change into a function that the
 * platform runs later, right before the chosen call.
 */
#include "support/script_options.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace retrotext::testing {
namespace {

namespace fs = std::filesystem;

// What stands at `name` now goes, whatever it is.
void clear(const std::string& name) {
    std::error_code ignored;
    fs::remove_all(name, ignored);
}

std::function<void()> changeOf(std::string_view option, char* const* values) {
    const std::string name = values[option == "--link-before" ? 1 : 0];
    if (option == "--link-before") {
        const std::string target = values[0];
        // The strings are copied into the function, since it runs after this one has returned. A
        // link cannot be made over an existing name, so clear() comes first.
        return [=] {
            clear(name);
            std::error_code ignored;
            fs::create_symlink(target, name, ignored);
        };
    }
    if (option == "--append-before") {
        const std::string text = values[1];
        return [=] { std::ofstream(name, std::ios::binary | std::ios::app) << text; };
    }
#if !defined(_WIN32)
    return [=] {
        clear(name);
        ::mkfifo(name.c_str(), 0644);
    };
#else
    // An empty function: ScriptedPlatform::through() checks for one and does nothing.
    return {};
#endif
}

}  // namespace

bool applyScriptOptions(ScriptedPlatform& platform, std::span<char* const> options) {
    for (std::size_t i = 0; i < options.size(); ++i) {
        const std::string_view option = options[i];
        // With 4 options and --fail at 0, takes(3) is 0 + 3 < 4 and holds; with 3 options it does
        // not, no other branch matches and the result is false. What earlier options set stays
        // set.
        const auto takes = [&](std::size_t values) { return i + values < options.size(); };
        const auto number = [&](std::size_t at) { return std::atoi(options[i + at]); };
        const auto call = [&](std::size_t at) { return static_cast<Call>(number(at)); };
        const auto error = [&](std::size_t at) {
            return static_cast<SystemError>(std::strtoul(options[i + at], nullptr, 10));
        };
        if (option == "--fail" && takes(3)) {
            // The command line has the count before the error, failCall() the error before the
            // count.
            platform.failCall(call(1), error(3), number(2));
            i += 3;
        } else if (option == "--fail-nth" && takes(2)) {
            platform.failNthCall(number(1), error(2));
            i += 2;
        } else if (option == "--kill-after" && takes(1)) {
            platform.killAfterNthCall(number(1));
            i += 1;
        } else if (option == "--log" && takes(1)) {
            platform.logCallsTo(options[i + 1]);
            i += 1;
        } else if (option == "--rename-before" && takes(4)) {
            platform.renameBefore(call(1), number(2), options[i + 3], options[i + 4]);
            i += 4;
        } else if (option == "--break-before" && takes(2)) {
            platform.breakBefore(call(1), number(2));
            i += 2;
        } else if ((option == "--link-before" || option == "--append-before") && takes(4)) {
            // KIND and NTH take the first two places, so the change's own values begin at i + 3.
            platform.doBefore(call(1), number(2), changeOf(option, &options[i + 3]));
            i += 4;
        } else if (option == "--fifo-before" && takes(3)) {
            platform.doBefore(call(1), number(2), changeOf(option, &options[i + 3]));
            i += 3;
        } else if (option == "--append-on-first-read" && takes(2)) {
            platform.appendOnFirstRead(options[i + 1], options[i + 2]);
            i += 2;
        } else if (option == "--slow-reads" && takes(1)) {
            platform.slowReads(std::chrono::milliseconds(number(1)));
            i += 1;
        } else if (option == "--named-temporaries") {
            platform.nameTemporaryFiles();
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace retrotext::testing
