// retrotext on a scripted platform, for tests that need a conversion to fail,
// or the process to die, at a chosen platform call:
//
//   scripted_retrotext [SCRIPT-OPTION]... -- [RETROTEXT-ARGUMENT]...
//
// The script options are those of support/script_options.h; retrotext sees
// only the arguments after "--".

#include <algorithm>
#include <cstdlib>
#include <span>
#include <string_view>

#include "front_end/retrotext.h"
#include "support/script_options.h"
#include "support/scripted_platform.h"

using namespace retrotext;

int main(int argc, char* argv[]) {
    const std::span<char* const> all(argv + 1, argv + argc);
    const auto end = std::find_if(all.begin(), all.end(), [](const char* argument) {
        return std::string_view(argument) == "--";
    });
    testing::ScriptedPlatform platform(nativePlatform(argc, argv));
    if (end == all.end() || !testing::applyScriptOptions(platform, {all.begin(), end})) {
        std::exit(120);
    }
    platform.giveArguments({end + 1, all.end()});
    platform.exitProcess(runRetrotext(platform.platform(), "scripted"));
}
