// retrotext: every conversion between Unix, DOS and CP/M text, over many
// files at once or as a filter.

#include "front_end/retrotext.h"
#include "io/platform.h"

int main(int argc, char* argv[]) {
    return retrotext::runRetrotext(retrotext::nativePlatform(argc, argv), RETROTEXT_VERSION);
}
