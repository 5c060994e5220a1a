/*
 * Fuzzes crstrip through checkFilter, with one search for a CR as the output's check.
 */
#include "fuzz/filter_fuzz.h"

// Unix text: no CR left.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return retrotext::fuzzing::checkFilter(
        &retrotext::tools::crstrip, data, size,
        [](const std::string& out) { return out.find('\r') == std::string::npos; });
}
