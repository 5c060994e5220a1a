#include "fuzz/filter_fuzz.h"

// CP/M text: whole records, the text free of tabs and end marks, then end marks.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return retrotext::fuzzing::checkFilter(
        &retrotext::tools::recpad, data, size, [](const std::string& out) {
            const std::size_t textEnd = out.find('\x1A');
            return out.size() % 128 == 0 && !out.empty() && out.back() == '\x1A' &&
                   out.find('\t') == std::string::npos &&
                   out.find_first_not_of('\x1A', textEnd) == std::string::npos;
        });
}
