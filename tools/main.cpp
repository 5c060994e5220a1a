// The program of one of the four tools: the build compiles this once for
// each, with RETROTEXT_TOOL naming its profile in tools/tool_table.h.

#include "driver/run_conversion.h"
#include "io/platform.h"
#include "dos_runtime/program.h"
#include "tools/tool_table.h"

int main(int argc, char* argv[]) {
    using namespace retrotext;
    startProgram(nativePlatform(argc, argv));
    runConversion(tools::RETROTEXT_TOOL, argumentText());
}
