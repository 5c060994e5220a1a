/*
 * Fuzzes cradd through checkFilter, with a check that goes from one LF of the output to the next.
 */
#include "fuzz/filter_fuzz.h"

// DOS line ends: every LF follows a CR.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return retrotext::fuzzing::checkFilter(
        &retrotext::tools::cradd, data, size, [](const std::string& out) {
            for (std::size_t i = out.find('\n'); i != std::string::npos;
                 i = out.find('\n', i + 1)) {
                // An LF at index 0 has nothing before it; testing i first also keeps out[i - 1] in
                // range.
                if (i == 0 || out[i - 1] != '\r') {
                    return false;
                }
            }
            return true;
        });
}
