// CRSTRIP: DOS text (CR LF) to Unix text (LF).

#include "driver/run_conversion.h"
#include "filters/cr_strip_filter.h"
#include "io/platform.h"
#include "io/program.h"

int main(int argc, char* argv[]) {
    using namespace retrotext;
    CrStripFilter filter;
    const ToolProfile profile{"CRSTRIP", "where filename is DOS text file to convert to Unix",
                              "UXTEMP.$$$", "before.ux", filter};
    // Must come before argumentText(), which takes no parameters and so relies on the command line
    // handed over here.
    startProgram(nativePlatform(argc, argv));
    runConversion(profile, argumentText());
}
