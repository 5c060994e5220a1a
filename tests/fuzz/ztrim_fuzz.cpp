#include "fuzz/filter_fuzz.h"

// DOS text cut at the end mark: no end mark left.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return retrotext::fuzzing::checkFilter(
        &retrotext::tools::ztrim, data, size,
        [](const std::string& out) { return out.find('\x1A') == std::string::npos; });
}
