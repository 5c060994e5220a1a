// ZTRIM: MSX Turbo Pascal text to DOS text, cut at the first end mark.

#include "driver/run_conversion.h"
#include "filters/end_mark_cut_filter.h"
#include "io/platform.h"
#include "io/program.h"

int main(int argc, char* argv[]) {
    using namespace retrotext;
    EndMarkCutFilter filter;
    const ToolProfile profile{
        "ZTRIM", "where filename is text file MSX Turbo Pascal text format to convert to DOS",
        "MSXTEMP.$$$", "before.dos", filter};
    startProgram(nativePlatform(argc, argv));
    runConversion(profile, argumentText());
}
