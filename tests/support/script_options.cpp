#include "support/script_options.h"

#include <cstdlib>
#include <string_view>

namespace retrotext::testing {

bool applyScriptOptions(ScriptedPlatform& platform, std::span<char* const> options) {
    for (std::size_t i = 0; i < options.size(); ++i) {
        const std::string_view option = options[i];
        const auto takes = [&](std::size_t values) { return i + values < options.size(); };
        const auto number = [&](std::size_t at) { return std::atoi(options[i + at]); };
        const auto call = [&](std::size_t at) { return static_cast<Call>(number(at)); };
        const auto error = [&](std::size_t at) {
            return static_cast<SystemError>(std::strtoul(options[i + at], nullptr, 10));
        };
        if (option == "--fail" && takes(3)) {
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
        } else if (option == "--named-temporaries") {
            platform.nameTemporaryFiles();
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace retrotext::testing
