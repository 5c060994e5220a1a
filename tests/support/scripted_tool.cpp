// A tool on a scripted platform, for tests that need a conversion to fail, or
// the process to die, at a chosen platform call:
//
//   scripted_tool TOOL [--fail KIND NTH ERROR] [--fail-nth NTH ERROR]
//                      [--kill-after NTH] [--log FILE]
//                      [--rename-before KIND NTH FROM TO]
//                      [--break-before KIND NTH] ARGUMENT-TEXT
//
// TOOL is recpad, cradd, ztrim or crstrip; KIND is a Call as a number.

#include <cstdlib>
#include <string>
#include <string_view>

#include "driver/run_conversion.h"
#include "dos_runtime/program.h"
#include "support/scripted_platform.h"
#include "tools/tool_table.h"

using namespace retrotext;

namespace {

[[noreturn]] void usage() {
    std::exit(120);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        usage();
    }
    const ToolProfile* tool = tools::named(argv[1]);
    if (tool == nullptr) {
        usage();
    }
    testing::ScriptedPlatform platform(nativePlatform(argc, argv));
    const auto number = [&](int i) { return i < argc - 1 ? std::atoi(argv[i]) : (usage(), 0); };
    const auto error = [&](int i) {
        return i < argc - 1 ? static_cast<SystemError>(std::strtoul(argv[i], nullptr, 10))
                            : (usage(), SystemError{0});
    };
    int i = 2;
    for (; i < argc - 1; ++i) {
        const std::string_view option = argv[i];
        if (option == "--fail") {
            platform.failCall(static_cast<testing::Call>(number(i + 1)), error(i + 3),
                              number(i + 2));
            i += 3;
        } else if (option == "--fail-nth") {
            platform.failNthCall(number(i + 1), error(i + 2));
            i += 2;
        } else if (option == "--kill-after") {
            platform.killAfterNthCall(number(i + 1));
            i += 1;
        } else if (option == "--log" && i + 1 < argc - 1) {
            platform.logCallsTo(argv[++i]);
        } else if (option == "--rename-before" && i + 4 < argc - 1) {
            platform.renameBefore(static_cast<testing::Call>(number(i + 1)), number(i + 2),
                                  argv[i + 3], argv[i + 4]);
            i += 4;
        } else if (option == "--break-before") {
            platform.breakBefore(static_cast<testing::Call>(number(i + 1)), number(i + 2));
            i += 2;
        } else {
            usage();
        }
    }
    startProgram(platform.platform());
    runConversion(*tool, argv[argc - 1]);
}
