// A tool on a scripted platform, for tests that need a conversion to fail, or
// the process to die, at a chosen platform call:
//
//   scripted_tool TOOL [SCRIPT-OPTION]... ARGUMENT-TEXT
//
// TOOL is recpad, cradd, ztrim or crstrip; the script options are those of
// support/script_options.h.

#include <cstdlib>
#include <span>

#include "driver/run_conversion.h"
#include "dos_runtime/program.h"
#include "support/script_options.h"
#include "support/scripted_platform.h"
#include "tools/tool_table.h"

using namespace retrotext;

int main(int argc, char* argv[]) {
    const ToolProfile* tool = argc < 3 ? nullptr : tools::named(argv[1]);
    testing::ScriptedPlatform platform(nativePlatform(argc, argv));
    if (tool == nullptr ||
        !testing::applyScriptOptions(platform, std::span(argv + 2, argv + argc - 1))) {
        std::exit(120);
    }
    startProgram(platform.platform());
    runConversion(*tool, argv[argc - 1]);
}
