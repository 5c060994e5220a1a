// retrotext: every conversion between Unix, DOS and CP/M text, over many
// files at once or as a filter.

#include "front_end/retrotext.h"
#include "io/platform.h"

#if defined(_WIN32)
// Windows leaves wildcards to the program: the C runtime expands them in
// the arguments, as a Unix shell would have.
extern "C" {
int _dowildcard = -1;
}
#endif

int main(int argc, char* argv[]) {
    return retrotext::runRetrotext(retrotext::nativePlatform(argc, argv), RETROTEXT_VERSION);
}
