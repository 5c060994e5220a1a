// CRADD: Unix text (LF) to DOS text (CR LF).

#include "driver/run_conversion.h"
#include "filters/lf_widen_filter.h"
#include "io/platform.h"
#include "io/program.h"

int main(int argc, char* argv[]) {
    using namespace retrotext;
    LfWidenFilter filter;
    const ToolProfile profile{"CRADD", "where filename is Unix text file to convert to DOS",
                              "UXTEMP.$$$", "before.ux", filter};
    startProgram(nativePlatform(argc, argv));
    runConversion(profile, argumentText());
}
