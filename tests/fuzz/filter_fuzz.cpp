#include "fuzz/filter_fuzz.h"

// The filter row that the build names, one target each.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const retrotext::testing::FilterRow* const row =
        retrotext::testing::findRow(RETROTEXT_FUZZED_ROW);
    if (row == nullptr) {
        retrotext::fuzzing::fail("no filter row of the name this target was built for");
    }
    return retrotext::fuzzing::checkRow(*row, data, size);
}
