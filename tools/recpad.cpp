// RECPAD: DOS text to the CP/M Turbo Pascal 3 text format.

#include "driver/run_conversion.h"
#include "filters/cpm_record_filter.h"
#include "io/platform.h"
#include "io/program.h"

int main(int argc, char* argv[]) {
    using namespace retrotext;
    CpmRecordFilter filter;
    const ToolProfile profile{
        "RECPAD", "where filename is DOS text file to convert to CP/M Turbo Pascal 3 format",
        "CPMTEMP.$$$", "before.cpm", filter};
    startProgram(nativePlatform(argc, argv));
    runConversion(profile, argumentText());
}
